// The reports of a campaign hold one run at a time: writing the matrix (with
// its list of the kit's escapes), its JSON, its JUnit and its picture (each
// run's screens in it) for twenty times the runs takes no more heap at its
// peak. Every operator new of this
// executable is counted, so it stays apart from the other tests.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>
#include <malloc.h>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/result_store.h"
#include "tests/testbench/campaign_support.h"

namespace {

// The heap held by operator new now, and the most it held since the last reset.
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    live_bytes += malloc_usable_size(p);
    if (live_bytes > peak_bytes)
        peak_bytes = live_bytes;
    return p;
}

void uncounted(void* p) {
    if (p == nullptr)
        return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using namespace campaign_support;

// An escape of the kit as the store keeps it for a campaign with a picture
// (its screens too): a catalog fault the checks cannot see, every row passed.
campaign_result an_escape() {
    for (const campaign_item& item : catalog_items())
        if (item.expect && item.expect->kind == outcome_kind::escapes) {
            campaign_result r{item, as_expected(*item.expect), {}};
            r.differences = judge(r.item, r.observed);
            return picture_form(r);
        }
    ADD_FAILURE() << "the catalog has no escape";
    return {};
}

// count runs like one, each with a name of its own (all as wide), made as they are read.
class made_runs final : public result_cursor {
public:
    made_runs(const campaign_result& like, std::size_t count) : like_(like), count_(count) {}
    bool next(campaign_result& r) override {
        if (made_ == count_)
            return false;
        r = like_;
        char name[32];
        std::snprintf(name, sizeof name, "escape-%06zu", made_++);
        r.item.name = name;
        return true;
    }

private:
    const campaign_result& like_;
    std::size_t count_;
    std::size_t made_ = 0;
};

class nowhere final : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The most heap the four reports of count runs took above what was held before.
std::size_t reports_peak(const campaign_result& like, std::size_t count) {
    const campaign_runs runs(count, [&] { return std::unique_ptr<result_cursor>(std::make_unique<made_runs>(like, count)); });
    std::FILE* text = std::fopen("/dev/null", "w");
    EXPECT_NE(text, nullptr);
    nowhere sink;
    std::ostream out(&sink);
    const std::size_t before = live_bytes;
    peak_bytes = before;
    if (text != nullptr)
        print_matrix(text, runs);
    write_matrix_json(out, runs);
    write_matrix_junit(out, runs);
    write_matrix_html(out, runs, "a campaign of escapes");
    const std::size_t peak = peak_bytes - before;
    if (text != nullptr)
        std::fclose(text);
    return peak;
}

TEST(campaign_reports, hold_one_run_at_a_time) {
    const campaign_result escape = an_escape();
    ASSERT_TRUE(kit_escape(escape));
    const std::size_t few = reports_peak(escape, 100);
    const std::size_t many = reports_peak(escape, 2000);
    // Keeping the 1900 more runs would take some megabytes.
    EXPECT_LE(many, few + 64 * 1024) << "the reports of 100 runs took " << few << " bytes at the most, of 2000 runs " << many
                                     << "; a run is " << sizeof(campaign_result) << " bytes and its texts";
}

} // namespace
