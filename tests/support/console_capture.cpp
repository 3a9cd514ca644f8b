/*
 * Sends the program's console output to a terminal model and a byte log while a console_capture
 * exists, and lets GoogleTest's reports through to the previous stdout. The constructor wraps
 * GoogleTest's printer, saves stdout in real_stdout and installs the sink, which passes written
 * bytes to take. Printer events go through on_real_stdout, which swaps stdout for the length of
 * one event. real_stdout is shared by all captures and is non-null only while one is on, so a
 * second capture at the same time would overwrite it.
 */
#include "tests/support/console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "platform/console_sink.h"

using namespace sim;

namespace {

// The stdout that GoogleTest prints to while a capture has the console.
FILE* real_stdout = nullptr;

// With no capture on, print runs directly, so the wrapped printer can stay installed between
// captures.
void on_real_stdout(const std::function<void()>& print) {
    if (real_stdout == nullptr) {
        print();
        return;
    }
    FILE* sink = stdout;
    stdout = real_stdout;
    print();
    // stdout still names the real stream here, so the report is pushed out before the sink takes
    // over again.
    std::fflush(stdout);
    stdout = sink;
}

// GoogleTest's result printer, moved off the captured console: a failure
// reported during a capture must reach the person reading the test output,
// not the terminal model.
class real_stdout_printer : public testing::TestEventListener {
public:
    // Takes ownership of the printer, which is deleted with this wrapper.
    explicit real_stdout_printer(testing::TestEventListener* printer) : inner(printer) {}

    void OnTestProgramStart(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnTestProgramStart(u); });
    }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override {
        on_real_stdout([&] { inner->OnTestIterationStart(u, i); });
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnEnvironmentsSetUpStart(u); });
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnEnvironmentsSetUpEnd(u); });
    }
    void OnTestSuiteStart(const testing::TestSuite& t) override {
        on_real_stdout([&] { inner->OnTestSuiteStart(t); });
    }
    void OnTestStart(const testing::TestInfo& t) override {
        on_real_stdout([&] { inner->OnTestStart(t); });
    }
    void OnTestDisabled(const testing::TestInfo& t) override {
        on_real_stdout([&] { inner->OnTestDisabled(t); });
    }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        on_real_stdout([&] { inner->OnTestPartResult(r); });
    }
    void OnTestEnd(const testing::TestInfo& t) override {
        on_real_stdout([&] { inner->OnTestEnd(t); });
    }
    void OnTestSuiteEnd(const testing::TestSuite& t) override {
        on_real_stdout([&] { inner->OnTestSuiteEnd(t); });
    }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnEnvironmentsTearDownStart(u); });
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnEnvironmentsTearDownEnd(u); });
    }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
        on_real_stdout([&] { inner->OnTestIterationEnd(u, i); });
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override {
        on_real_stdout([&] { inner->OnTestProgramEnd(u); });
    }

private:
    std::unique_ptr<testing::TestEventListener> inner;
};

void keep_printer_off_the_console() {
    // Lasts for the whole process, so later captures do not wrap the printer again.
    static bool done = false;
    if (done)
        return;
    done = true;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // Release hands the printer over without deleting it, or returns null if it is not in the
    // list. Append then gives the wrapper to GoogleTest, which owns it from there.
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    if (printer != nullptr)
        listeners.Append(new real_stdout_printer(printer));
}

} // namespace

console_capture::console_capture() {
    keep_printer_off_the_console();
    // Text printed before the capture must leave stdio now, so that it goes to the old stdout and
    // not to the model. The pointer is saved before the install because the sink takes the place
    // of stdout.
    std::fflush(stdout);
    real_stdout = stdout;
    console_sink_install(&console_capture::take, this);
}

console_capture::~console_capture() {
    // Runs while the members still exist, so bytes flushed during the removal can still be added
    // to written and model.
    console_sink_remove();
    real_stdout = nullptr;
}

void console_capture::flush() { std::fflush(stdout); }

// context is the this pointer given at install. The count sets the length, so zero bytes are kept
// too.
void console_capture::take(void* context, const char* bytes, std::size_t count) {
    auto* self = static_cast<console_capture*>(context);
    self->written.append(bytes, count);
    self->model.feed(bytes, count);
}
