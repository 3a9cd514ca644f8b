// The session picture: the page is written here, the timeline drawn in it by
// its own script from the JSON the page carries.
#include "testbench/reports/html_session.h"

#include "faults/words.h"
#include "testbench/reports/html_page.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/session_timeline.h"

using namespace sim;
using json = nlohmann::ordered_json;

namespace {

// The class names and ids are shared by hand with the code below: outcome_line picks passed,
// failed or bench, verdict_class the v- classes, verdict_table the failing row, and TIMELINE_JS
// the classes inside the SVG. A name changed in one place has to change in the other. Table rows
// show a pointer because the script makes them clickable; the head row takes that back.
constexpr std::string_view PAGE_CSS = R"(h2 { font-size: 16px; margin: 22px 0 8px; }
.outcome { font-weight: 600; padding: 6px 10px; border-radius: 4px; display: inline-block; }
.outcome.passed { background: #d8f0d8; color: #135c13; }
.outcome.failed { background: #ffd9d4; color: #8a1308; }
.outcome.bench { background: #ffe8b0; color: #6b4700; }
.facts { color: #555; margin: 6px 0 0; }
#screens { display: flex; flex-wrap: wrap; gap: 18px; }
table.verdicts, table.setup { border-collapse: collapse; background: #fff; }
table.verdicts th, table.verdicts td, table.setup th, table.setup td { border: 1px solid #d4d4cc; padding: 3px 9px; text-align: left; vertical-align: top; }
table.verdicts th, table.setup th { background: #e9e9e2; }
table.setup { margin-bottom: 8px; }
table.setup code { white-space: pre-wrap; word-break: break-all; }
table.verdicts code { white-space: pre; }
table.verdicts td.time { font-variant-numeric: tabular-nums; text-align: right; white-space: nowrap; }
table.verdicts tr { cursor: pointer; }
table.verdicts tr.head { cursor: default; }
.v-passed { color: #135c13; }
.v-failed { color: #b01a0a; font-weight: 700; }
.v-not-done { color: #777; }
.v-testing { color: #8a5a00; font-weight: 700; }
tr.failing td { background: #ffe1dc; }
tr.failing td:first-child { box-shadow: inset 4px 0 0 #d0200e; }
#timeline-tools { margin: 4px 0 6px; display: flex; gap: 6px; align-items: center; flex-wrap: wrap; }
#timeline-tools button { font: inherit; padding: 2px 10px; }
#timeline-range { margin-left: 10px; color: #444; font-variant-numeric: tabular-nums; }
#timeline-view { background: #fff; border: 1px solid #cfcfc6; user-select: none; }
#timeline-svg { display: block; width: 100%; cursor: grab; }
#timeline-svg text { font: 11px "DejaVu Sans", sans-serif; }
#timeline-svg .lane-name { font-weight: 700; font-size: 12px; }
#timeline-svg .band { cursor: zoom-in; }
#timeline-svg .label { paint-order: stroke; stroke: #fff; stroke-width: 3px; }
.legend { color: #555; font-size: 12px; margin-top: 6px; }
.legend span { margin-right: 14px; white-space: nowrap; }
.swatch { display: inline-block; width: 18px; height: 3px; vertical-align: middle; margin-right: 4px; }
)";

// Draws the timeline from #timeline-data into #timeline-svg, and keeps it
// drawn as the view zooms and pans. Times are virtual microseconds.
constexpr std::string_view TIMELINE_JS = R"js(
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('timeline-data').textContent);
  const svg = document.getElementById('timeline-svg');
  const NS = 'http://www.w3.org/2000/svg';
  const LEFT = 96, RIGHT = 18, AXIS = 26, BANDS_TOP = 34, BAND_H = 26, FIRST_LANE = 120, LANE_GAP = 130;
  const laneY = (i) => FIRST_LANE + i * LANE_GAP;
  const HEIGHT = laneY(Math.max(data.lanes.length - 1, 0)) + 46;
  const END = Math.max(data.duration, 1);
  const MIN_SPAN = 5;
  const COLOURS = { frame: '#2f6fd0', link: '#8a3fc0', irq: '#d0200e', switches: '#1d8a4a', fault: '#e07a00',
                    state: '#333', crash: '#000', passed: '#9fd89f', failed: '#ff8f80', testing: '#ffd36b' };
  let v0 = 0, v1 = END;

  function el(name, attrs, parent, text) {
    const e = document.createElementNS(NS, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }
  function tip(e, text) { el('title', {}, e, text); return e; }
  function seconds(us) { return (us / 1e6).toFixed(6) + ' s'; }
  function span(us) {
    if (us >= 1e6) return (us / 1e6).toFixed(3) + ' s';
    if (us >= 1e3) return (us / 1e3).toFixed(3) + ' ms';
    return us.toFixed(3) + ' \u00b5s';
  }
  function niceStep(raw) {
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
    return 10 * p;
  }
  function width() { return Math.max(svg.getBoundingClientRect().width || 0, 600); }

  function draw() {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const W = width();
    const plot = W - LEFT - RIGHT;
    svg.setAttribute('viewBox', '0 0 ' + W + ' ' + HEIGHT);
    svg.setAttribute('height', HEIGHT);
    const x = (t) => LEFT + (t - v0) / (v1 - v0) * plot;
    const inView = (a, b) => b >= v0 && a <= v1;

    const defs = el('defs', {}, svg);
    const clip = el('clipPath', { id: 'plot-clip' }, defs);
    el('rect', { x: LEFT, y: 0, width: plot, height: HEIGHT }, clip);
    for (const c of ['frame', 'link']) {
      const m = el('marker', { id: 'head-' + c, viewBox: '0 0 10 10', refX: 10, refY: 5, markerWidth: 7, markerHeight: 7,
                               orient: 'auto-start-reverse' }, defs);
      el('path', { d: 'M0,0 L10,5 L0,10 z', fill: COLOURS[c] }, m);
    }

    // The time axis.
    const axis = el('g', { class: 'axis' }, svg);
    const step = niceStep((v1 - v0) / Math.max(plot / 110, 1));
    const decimals = Math.max(0, Math.min(6, Math.ceil(-Math.log10(step / 1e6))));
    for (let t = Math.ceil(v0 / step) * step; t <= v1; t += step) {
      el('line', { x1: x(t), x2: x(t), y1: AXIS - 6, y2: HEIGHT, stroke: '#ecece6' }, axis);
      el('text', { x: x(t), y: AXIS - 10, 'text-anchor': 'middle', fill: '#555' }, axis, (t / 1e6).toFixed(decimals) + ' s');
    }
    el('line', { x1: LEFT, x2: W - RIGHT, y1: AXIS - 6, y2: AXIS - 6, stroke: '#999' }, axis);

    const body = el('g', { 'clip-path': 'url(#plot-clip)' }, svg);

    // The checks.
    el('text', { x: 8, y: BANDS_TOP + 17, class: 'lane-name' }, svg, 'checks');
    data.bands.forEach((b, i) => {
      if (!inView(b.start, b.end)) return;
      const failing = i === data.failing;
      const x0 = Math.max(x(b.start), LEFT - 2), x1 = Math.min(x(b.end), W - RIGHT + 2);
      const g = el('g', { class: 'band' + (failing ? ' failing' : ''), 'data-row': b.row }, body);
      tip(el('rect', { x: x0, y: BANDS_TOP, width: Math.max(x1 - x0, 2), height: BAND_H, rx: 3,
                       fill: COLOURS[b.verdict] || '#ddd', stroke: failing ? '#b01a0a' : '#777',
                       'stroke-width': failing ? 3 : 1 }, g),
          'row ' + b.row + ' ' + b.label + ': ' + b.verdict + ' (' + b.cell + ')\n' + seconds(b.start) + ' to ' +
          seconds(b.end) + ', ' + span(b.end - b.start));
      if (x1 - x0 > 40) {
        const name = (failing ? (b.verdict === 'failed' ? 'FAILED: ' : 'STUCK: ') : '') + b.label;
        el('text', { x: (x0 + x1) / 2, y: BANDS_TOP + 17, 'text-anchor': 'middle', fill: '#111',
                     'font-weight': failing ? 700 : 400 }, g, name.length * 6.2 > x1 - x0 ? 'row ' + b.row : name);
      }
      g.addEventListener('click', (ev) => { if (!dragged) zoomTo(b.start, b.end); ev.stopPropagation(); });
    });

    // The lifelines.
    data.lanes.forEach((name, i) => {
      el('text', { x: 8, y: laneY(i) + 4, class: 'lane-name' }, svg, name);
      el('line', { class: 'lane', x1: LEFT, x2: W - RIGHT, y1: laneY(i), y2: laneY(i), stroke: '#444', 'stroke-width': 2 }, svg);
    });

    // Frames and characters, sender to receiver; labels after, where they fit.
    const labels = [];
    for (const a of data.arrows) {
      const [kind, from, to, t0, t1, arrived, text, outcome] = a;
      if (!inView(t0, t1)) continue;
      const cat = kind === 'f' ? 'frame' : 'link';
      const y0 = laneY(from);
      const x0 = x(t0);
      const g = el('g', { class: 'arrow ' + cat + (arrived ? '' : ' lost') }, body);
      let where;
      if (to !== from || outcome) {
        const y1 = laneY(to) + (to > from ? -2 : 2);
        el('line', { x1: x0, y1: y0, x2: Math.max(x(t1), x0 + 0.5), y2: y1, stroke: COLOURS[cat],
                     'stroke-width': 1.3, 'stroke-dasharray': arrived ? '' : '4 3', 'marker-end': 'url(#head-' + cat + ')' }, g);
        where = data.lanes[from] + ' \u2192 ' + data.lanes[to] + ', sent ' + seconds(t0) + ', ' + outcome + ' ' + seconds(t1);
      } else {
        // Sent, and nobody received it: a stub that ends in a cross.
        const dir = from + 1 < data.lanes.length ? 1 : -1;
        const ys = y0 + dir * 34;
        el('line', { x1: x0, y1: y0, x2: x0, y2: ys, stroke: COLOURS[cat], 'stroke-width': 1.2, 'stroke-dasharray': '3 2' }, g);
        el('path', { d: 'M' + (x0 - 3) + ',' + (ys - 3) + ' l6,6 m0,-6 l-6,6', stroke: COLOURS[cat], 'stroke-width': 1.4 }, g);
        where = data.lanes[from] + ', sent ' + seconds(t0) + ', received by nobody';
      }
      tip(g, (cat === 'frame' ? 'frame ' : 'character ') + text + '\n' + where);
      const ym = to !== from ? (laneY(from) + laneY(to)) / 2 : y0 + (from + 1 < data.lanes.length ? 46 : -40);
      labels.push({ g: g, x: (x0 + x(t1)) / 2 + 3, y: ym, text: text, colour: COLOURS[cat], arrived: arrived });
    }
    // What arrived is labelled first; a label goes only where it overlaps none.
    labels.sort((a, b) => (b.arrived - a.arrived) || (a.x - b.x));
    const placed = [];
    for (const l of labels) {
      const w = l.text.length * 6.2 + 8;
      if (placed.some((p) => Math.abs(p.y - l.y) < 13 && l.x < p.x + p.w && p.x < l.x + w)) continue;
      placed.push({ x: l.x, y: l.y, w: w });
      el('text', { class: 'label', x: l.x, y: l.y, fill: l.colour }, l.g, l.text);
    }

    // Things that happened at one station.
    for (const m of data.marks) {
      const [lane, t, category, device, text] = m;
      if (t < v0 || t > v1) continue;
      const cx = x(t), cy = laneY(lane) - 14;
      const colour = COLOURS[category] || '#555';
      const g = el('g', { class: 'mark ' + category }, body);
      let shape;
      if (category === 'irq') shape = 'M' + cx + ',' + (cy - 6) + ' l5,9 l-10,0 z';
      else if (category === 'switches') shape = 'M' + cx + ',' + (cy - 6) + ' l5,6 l-5,6 l-5,-6 z';
      else if (category === 'fault' || category === 'crash') shape = 'M' + (cx - 5) + ',' + (cy - 5) + ' l10,10 m0,-10 l-10,10';
      else shape = 'M' + (cx - 4) + ',' + (cy - 4) + ' h8 v8 h-8 z';
      el('path', { d: shape, fill: category === 'fault' || category === 'crash' ? 'none' : colour, stroke: colour,
                   'stroke-width': category === 'fault' || category === 'crash' ? 2.2 : 1 }, g);
      tip(g, device + ' ' + category + ': ' + text + '\n' + data.lanes[lane] + ', ' + seconds(t));
    }

    document.getElementById('timeline-range').textContent =
      'showing ' + seconds(v0) + ' to ' + seconds(v1) + ' (' + span(v1 - v0) + ') of ' + seconds(data.duration);
  }

  function setView(a, b) {
    let s = Math.max(b - a, MIN_SPAN);
    s = Math.min(s, END);
    a = Math.min(Math.max(a, 0), END - s);
    v0 = a; v1 = a + s;
    draw();
    if (history.replaceState) history.replaceState(null, '', '#view=' + (v0 / 1e6).toFixed(6) + ',' + (v1 / 1e6).toFixed(6));
  }
  function zoomTo(a, b) { const pad = Math.max((b - a) * 0.08, 2); setView(a - pad, b + pad); }
  function zoomBy(f, at) {
    const c = at === undefined ? (v0 + v1) / 2 : at;
    setView(c - (c - v0) * f, c + (v1 - c) * f);
  }
  function timeAt(clientX) {
    const r = svg.getBoundingClientRect();
    const px = (clientX - r.left) * (width() / r.width);
    return v0 + (px - LEFT) / (width() - LEFT - RIGHT) * (v1 - v0);
  }

  svg.addEventListener('wheel', (ev) => { ev.preventDefault(); zoomBy(ev.deltaY > 0 ? 1.25 : 0.8, timeAt(ev.clientX)); },
                       { passive: false });
  let dragFrom = null, dragged = false;
  svg.addEventListener('mousedown', (ev) => { dragFrom = { x: ev.clientX, v0: v0, v1: v1 }; dragged = false; });
  window.addEventListener('mousemove', (ev) => {
    if (!dragFrom) return;
    const dt = (ev.clientX - dragFrom.x) / (width() - LEFT - RIGHT) * (dragFrom.v1 - dragFrom.v0);
    if (Math.abs(ev.clientX - dragFrom.x) > 3) dragged = true;
    if (dragged) setView(dragFrom.v0 - dt, dragFrom.v1 - dt);
  });
  window.addEventListener('mouseup', () => { dragFrom = null; setTimeout(() => { dragged = false; }, 0); });
  document.getElementById('zoom-in').addEventListener('click', () => zoomBy(0.5));
  document.getElementById('zoom-out').addEventListener('click', () => zoomBy(2));
  document.getElementById('zoom-all').addEventListener('click', () => setView(0, END));
  const failing = document.getElementById('zoom-failing');
  if (failing) failing.addEventListener('click', () => { const b = data.bands[data.failing]; zoomTo(b.start, b.end); });
  for (const tr of document.querySelectorAll('table.verdicts tr[data-row]')) {
    tr.addEventListener('click', () => {
      const b = data.bands.find((x) => x.row === Number(tr.dataset.row));
      if (b) { zoomTo(b.start, b.end); document.getElementById('timeline').scrollIntoView(); }
    });
  }
  window.addEventListener('resize', draw);
  // #view=START,END (virtual seconds) opens the timeline on that stretch.
  const asked = /^#view=([0-9.]+),([0-9.]+)$/.exec(location.hash);
  if (asked) setView(Number(asked[1]) * 1e6, Number(asked[2]) * 1e6); else draw();
})();
)js";

// The style class for a verdict's cell in the table. The switch has no default, so a compiler can
// warn when a verdict is added without a class; a value outside the enumerators falls through to
// the look of a check not done.
const char* verdict_class(verdict v) {
    switch (v) {
    case verdict::passed:
        return "v-passed";
    case verdict::failed:
        return "v-failed";
    case verdict::not_done:
        return "v-not-done";
    case verdict::testing:
        return "v-testing";
    }
    return "v-not-done";
}

// Virtual time in the unit the timeline script counts in. Both sides are cast before the division,
// so a time that is not a whole number of microseconds keeps its fraction.
double micros(vtime t) { return static_cast<double>(t) / static_cast<double>(VT_US); }

// The data the timeline script reads back from the page. The key names, and the order of values
// inside each arrow and mark, are a contract with TIMELINE_JS, which takes them apart by name and
// by position. Lanes are referred to by their index in the lanes list.
json timeline_data(const session_timeline& t) {
    // Made an array from the start, because a default json value is null: with no bands the script
    // would get null and fail at its forEach, where an empty array simply draws nothing. The same
    // goes for arrows and marks.
    json bands = json::array();
    // Bands keep the timeline's order and none is left out, since failing below is an index into
    // this list. The verdict's text matters too: the script looks up the band's colour by it, with
    // grey for one it does not know, and writes FAILED or STUCK before the failing band's label
    // depending on whether the text is "failed".
    for (const timeline_band& b : t.bands)
        bands.push_back({{"row", b.row},
                         {"label", b.label},
                         {"start", micros(b.start)},
                         {"end", micros(b.end)},
                         {"verdict", verdict_text(b.result)},
                         {"cell", b.cell}});
    // Arrows and marks as short arrays: a long run has many.
    json arrows = json::array();
    // The script unpacks these by position: kind, from, to, sent, received, arrived, text,
    // outcome. Any category but "frame" becomes "l" and is drawn as a character on the cable. An
    // arrow whose from and to are the same lane and whose outcome is empty is drawn as a stub with
    // a cross, received by nobody. When the receiver got something else, the label holds both, as
    // in "A came as B".
    for (const timeline_arrow& a : t.arrows)
        arrows.push_back({a.category == "frame" ? "f" : "l", a.from, a.to, micros(a.sent), micros(a.received), a.arrived ? 1 : 0,
                          a.arrived_as.empty() ? a.text : a.text + " came as " + a.arrived_as, a.outcome});
    json marks = json::array();
    // Again read by position. The category chooses the mark's shape and colour: irq, switches,
    // fault and crash have shapes of their own, anything else is drawn as a small square.
    for (const timeline_mark& m : t.marks)
        marks.push_back({m.lane, micros(m.at), m.category, m.device, m.text});
    json data;
    data["duration"] = micros(t.duration);
    data["lanes"] = t.lanes;
    // A negative number means that no check failed or was stuck. It equals no index in the
    // script's loop, so no band is then drawn as failing.
    data["failing"] = t.failing_band;
    // Moved rather than copied, as the arrows and marks of a long run can be large; the three
    // local arrays are not used after this.
    data["bands"] = std::move(bands);
    data["arrows"] = std::move(arrows);
    data["marks"] = std::move(marks);
    return data;
}

// The headline of the page and the line of facts below it. The exit status alone decides which of
// the three kinds the run was, so the wording cannot disagree with the status printed beside it.
std::string outcome_line(const run_record& record, const board_reading& board, const session_timeline& t) {
    const int status = exit_status_of(record);
    std::string text, kind;
    if (status == EXIT_ALL_PASSED) {
        kind = "passed";
        text = "Every check passed";
    } else if (status == EXIT_CHECK_FAILED) {
        kind = "failed";
        // The timeline may have no failing band although the status says a check failed; the text
        // then stays general instead of indexing with a negative number.
        text = t.failing_band >= 0 ? "Failed: " + t.bands[static_cast<std::size_t>(t.failing_band)].label
                                   : "Not every check passed";
    } else {
        kind = "bench";
        // Every status other than the two above ends here, and the reason is taken from the
        // record.
        text = "The bench could not finish the run: " + bench_error_of(record);
        // A run the bench broke off may have been in the middle of a check, and naming it tells
        // the reader where the run stopped.
        if (t.failing_band >= 0)
            text += " (under test: " + t.bands[static_cast<std::size_t>(t.failing_band)].label + ")";
    }
    // kind is one of the three literals above and goes into the class attribute as it is; text can
    // hold a check's label or an error message, so it is escaped.
    std::string out = "<p class=\"outcome " + kind + "\" id=\"outcome\">" + html_escape(text) + "</p>\n";
    // Only the first 16 characters of the trace's digest are shown, enough to compare two runs by
    // eye, and the ellipsis says that it goes on. The message line comes from the board as read at
    // the end of the run.
    out += "<p class=\"facts\">exit status " + std::to_string(status) + " &middot; ended: " + run_end_name(record.end) +
           " &middot; " + html_escape(format_duration(record.duration)) + " of virtual time &middot; message line: &ldquo;" +
           html_escape(board.message_line) + "&rdquo; &middot; trace " + html_escape(trace_sha256(record).substr(0, 16)) +
           "&hellip;</p>\n";
    return out;
}

// Text from the user's input (a command line, a fault, a file name) on the
// page: every byte that would not show written as an escape, then escaped
// for HTML.
std::string shown(std::string_view text) { return html_escape(visible(text)); }

// What ran, as the other reports tell it: the scenario, every fault on the
// bench (its canonical text and the text as given), the seed, the operator,
// the bench and the command line.
std::string setup_table(const run_record& record) {
    const run_setup& setup = record.setup;
    // The colon and the description are added only when there is one, so a scenario without a
    // description shows just its name. Both go through shown(), which makes unprintable bytes
    // visible before it escapes for HTML.
    std::string out = "<table class=\"setup\" id=\"setup\">\n<tr><th>scenario</th><td>" + shown(record.scenario) +
                      (setup.description.empty() ? "" : ": " + shown(setup.description)) + "</td></tr>\n";
    out += "<tr><th>seed</th><td>" + std::to_string(setup.seed) + "</td></tr>\n";
    // An empty operator setting is reported as "automatic", so the cell is never blank.
    out += "<tr><th>operator</th><td>" + shown(setup.op.empty() ? "automatic" : setup.op) + "</td></tr>\n";
    out += "<tr><th>bench</th><td>testbench " + shown(setup.version) + "</td></tr>\n";
    // A record without a command line says so in plain words, outside the code element, so that
    // "not known" is not taken for something that was typed.
    out += "<tr><th>command line</th><td>" +
           (setup.command_line.empty() ? std::string("not known") : "<code>" + shown(command_line_text(setup.command_line)) + "</code>") +
           "</td></tr>\n</table>\n";
    // The id "faults" is on this paragraph or on the table below, never on both, so whatever looks
    // for it finds exactly one element in either case.
    if (setup.faults.empty())
        return out + "<p id=\"faults\">No fault on the bench.</p>\n";
    out += "<table class=\"setup\" id=\"faults\">\n<tr><th>fault (canonical)</th><th>given</th><th>from</th></tr>\n";
    // One row for each fault, with its canonical text beside the text as given, so two spellings
    // of the same fault can be recognised. An origin of "scenario" is written out as "the
    // scenario"; any other origin is shown as it is recorded.
    for (const fault_given& f : setup.faults)
        out += "<tr><td><code>" + shown(f.canonical) + "</code></td><td><code>" + shown(f.given) + "</code></td><td>" +
               (f.from == "scenario" ? std::string("the scenario") : shown(f.from)) + "</td></tr>\n";
    return out + "</table>\n";
}

// One line for each row of the slave's board, joined by row number with the timeline's bands: the
// verdict and the status cell come from the board, the times from the band.
std::string verdict_table(const board_reading& board, const session_timeline& t) {
    std::string out = "<table class=\"verdicts\" id=\"verdicts\">\n<tr class=\"head\"><th>row</th><th>check</th><th>verdict</th>"
                      "<th>status cell</th><th>from</th><th>to</th><th>took</th></tr>\n";
    // 0 stands for no failing check. The console's rows count from 1, so 0 matches no line of the
    // table.
    const int failing_row = t.failing_band >= 0 ? t.bands[static_cast<std::size_t>(t.failing_band)].row : 0;
    for (const row_verdict& r : board.rows) {
        const timeline_band* band = nullptr;
        // The search does not stop at the first match, so if several bands had this row, the last
        // one would give the times. A row without a band leaves the pointer null.
        for (const timeline_band& b : t.bands)
            if (b.row == r.row)
                band = &b;
        // The data-row attribute is what makes the line clickable: the script attaches its handler
        // to the rows that carry it and looks up the band with that number. The head row has none
        // and so stays inert.
        out += "<tr data-row=\"" + std::to_string(r.row) + "\"" + (r.row == failing_row ? " class=\"failing\"" : "") + ">";
        // The status cell is put in a code element, which the page's style shows with white-space:
        // pre, so the spaces of the cell on the screen are kept.
        out += "<td>" + std::to_string(r.row) + "</td><td>" + html_escape(r.label) + "</td><td class=\"" +
               verdict_class(r.result) + "\">" + verdict_text(r.result) + "</td><td><code>" + html_escape(r.cell) + "</code></td>";
        // A check with no band has no times. It gets three empty cells, so the line still has the
        // seven columns of the head, and a click on it finds no band and does nothing.
        if (band != nullptr)
            out += "<td class=\"time\">" + format_seconds(band->start) + " s</td><td class=\"time\">" + format_seconds(band->end) +
                   " s</td><td class=\"time\">" + format_duration(band->end - band->start) + "</td>";
        else
            out += "<td></td><td></td><td></td>";
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

// Ready-made HTML that is put on the page unescaped. Its colours repeat those of COLOURS in
// TIMELINE_JS, for example #2f6fd0 for a frame and #8a3fc0 for a character, so a colour changed
// there has to be changed here as well.
constexpr std::string_view LEGEND =
    "<p class=\"legend\"><span><i class=\"swatch\" style=\"background:#2f6fd0\"></i>frame on the card network</span>"
    "<span><i class=\"swatch\" style=\"background:#8a3fc0\"></i>character on the cable</span>"
    "<span>dashed: lost or not taken; a cross: received by nobody</span>"
    "<span style=\"color:#d0200e\">&#9650; interrupt</span><span style=\"color:#1d8a4a\">&#9670; switches</span>"
    "<span style=\"color:#e07a00\">&#10005; fault</span><span>&#9632; cpu (the halt)</span>"
    "<span>bands: <i class=\"swatch\" style=\"background:#9fd89f;height:10px\"></i>passed "
    "<i class=\"swatch\" style=\"background:#ff8f80;height:10px\"></i>failed "
    "<i class=\"swatch\" style=\"background:#ffd36b;height:10px\"></i>still testing</span></p>\n"
    "<p class=\"legend\">Wheel or the buttons zoom, dragging pans, a click on a band or on a row of the table shows that check; "
    "hover over anything for its times. The address keeps the view: <code>#view=START,END</code> in virtual seconds.</p>\n";

} // namespace

// Builds the whole page from one record. The timeline and the board are worked out once and handed
// to every part, so the headline, the marked screen row, the table and the drawing all speak of
// the same failing check.
std::string html_session_report(const run_record& record) {
    const session_timeline t = build_timeline(record);
    const board_reading board = final_board(record);
    // The failing band's row number on the slave's screen, or 0 for none. It decides which screen
    // row is marked and whether the button for the failing check is offered.
    const int failing_row = t.failing_band >= 0 ? t.bands[static_cast<std::size_t>(t.failing_band)].row : 0;

    // The title is passed unescaped because html_page_start escapes it; escaping it here too would
    // show the entities themselves. The heading below is put together here and so escapes the name
    // itself.
    std::string out = html_page_start("testbench: " + record.scenario, PAGE_CSS);
    out += "<header><h1>Session &ldquo;" + html_escape(record.scenario) + "&rdquo;</h1>\n" + outcome_line(record, board, t) +
           "</header>\n";

    out += "<h2>What ran</h2>\n" + setup_table(record);

    out += "<h2>Final screens</h2>\n<section id=\"screens\">\n";
    // The checks are on the slave's board, so only the screen of the station named "slave" can
    // have a marked row; the others pass 0, which marks nothing.
    for (const station_record& s : record.stations)
        out += html_terminal("screen-" + s.name, s.name, picture_of(s.screen), s.name == "slave" ? failing_row : 0);
    out += "</section>\n";

    out += "<h2>Verdicts</h2>\n" + verdict_table(board, t);

    out += "<h2>Timeline</h2>\n<section id=\"timeline\">\n<div id=\"timeline-tools\"><button id=\"zoom-in\">zoom in</button>"
           "<button id=\"zoom-out\">zoom out</button><button id=\"zoom-all\">whole session</button>";
    // The script looks this button up and skips it when it is absent. Its handler indexes the
    // bands with the failing number, so the button must not be there when that number is negative.
    if (failing_row != 0)
        out += "<button id=\"zoom-failing\">the failing check</button>";
    // The SVG is left empty and without a height: the script clears and refills it at each draw,
    // and sets its size from the page's width and the number of lanes.
    out += "<span id=\"timeline-range\"></span></div>\n<div id=\"timeline-view\"><svg id=\"timeline-svg\" "
           "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"timeline of the session\"></svg></div>\n";
    out += std::string(LEGEND) + "</section>\n";
    // The data and then the script come after everything else, because the script runs as soon as
    // the browser reaches it. By then the data, the SVG, the buttons and the table rows that it
    // looks up must already be in the document; moved further up, it would find null for those
    // still to come.
    out += html_json_script("timeline-data", timeline_data(t));
    out += html_script(TIMELINE_JS);
    return out + html_page_end();
}
