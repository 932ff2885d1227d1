// The report page's style sheet and script. The script draws the timeline and the audio levels
// as SVG from the page's data block (frames binned to the width drawn, so a long capture costs
// no more than a short one), shows a frame's details on hover and click, and opens a scene's
// picture larger. It fetches nothing.
#include "report_page.h"

namespace tavdv {

// The class names are shared with kReportScript, which gives them to the shapes it draws, so a
// rename has to be made in both. The legend's .key backgrounds repeat the fill colours of the
// shapes they explain and must change with them. The labels are placed by percentage, which needs
// .labels to be positioned. The [hidden] rule for .viewer is required because its display:flex
// would otherwise override the hidden attribute and leave the viewer open. The raw string ends at
// the first )css", so the style text may not contain that sequence.
const char kReportStyle[] = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:0 auto;max-width:1200px;padding:0 16px 32px;
color:#1d2430;background:#fafbfc}
h1{font-size:20px;margin:16px 0 8px;word-break:break-all}h2{font-size:17px;margin:24px 0 8px}
h3{font-size:14px;margin:12px 0 6px}table{border-collapse:collapse}
.facts th{text-align:left;padding:2px 16px 2px 0;color:#5b6675;font-weight:normal}
.verdict{border-left:6px solid;padding:4px 12px;background:#fff}
.verdict.none{border-color:#2e8540}.verdict.some{border-color:#d6a100}
.verdict.recapture{border-color:#c62828}.clogged{font-weight:bold}.note{color:#5b6675}
#timeline,#audio{position:relative;background:#fff;border:1px solid #d5dae1}
#timeline svg,#audio svg{display:block;width:100%;cursor:crosshair}
.labels{position:relative;height:18px;font-size:11px;overflow:hidden;white-space:nowrap}
.labels span{position:absolute;padding-left:3px;border-left:1px solid #7a8696}
.stream-name{font-size:12px;color:#5b6675;padding:4px 6px 0}
.point{min-height:20px;padding:6px 0;font-variant-numeric:tabular-nums}
.legend{font-size:12px;color:#5b6675;margin-bottom:4px}
.key{display:inline-block;width:12px;height:10px;margin:0 4px 0 10px;vertical-align:middle}
.key.band{background:#9fc3e8}.key.cut{background:#34495e}.key.even{background:#d84315}
.key.odd{background:#6a1b9a}.key.audioerr{background:#ef6c00}.key.silence{background:#b0bec5}
.key.jump{background:#00897b}
.band{fill:#9fc3e8}.band.alt{fill:#c5dcf2}.cut{fill:#34495e}.even{fill:#d84315}
.odd{fill:#6a1b9a}.audioerr{fill:#ef6c00}.silence{fill:#b0bec5;opacity:.6}
.lost{fill:#000}.jump{fill:#00897b}.cursor{fill:#1d2430}.level{fill:#4a78a8}
.axis{fill:#e3e7ec}
.strip{display:flex;gap:8px;overflow-x:auto;padding-bottom:6px}
.thumb{margin:0;cursor:zoom-in;text-align:center;font-size:12px;flex:none}
.thumb img{display:block;border:1px solid #d5dae1}.thumb:focus img{outline:2px solid #4a78a8}
.nopicture{width:160px;height:120px;background:#8b1a1a;color:#fff;display:flex;
align-items:center;justify-content:center}
.why{color:#5b6675;font-weight:normal}
.damage th,.damage td{border-bottom:1px solid #d5dae1;padding:3px 10px;text-align:right}
.damage th{color:#5b6675;font-weight:normal}
.viewer{position:fixed;inset:0;background:rgba(10,14,20,.85);display:flex;
align-items:center;justify-content:center;cursor:zoom-out}
.viewer[hidden]{display:none}.viewer figure{margin:0;color:#fff;text-align:center}
.viewer img{max-width:90vw;max-height:80vh;image-rendering:auto;background:#000}
footer{margin-top:32px;color:#7a8696;font-size:12px}
)css";

// Shapes use frame numbers as x: the viewBox is N wide and stretched to the page. Frames are
// grouped by their largest value, so a single bad frame still shows; 100000 frames give 84 per
// column and 1191 columns. Bar heights follow the square root of the value over the peak shared by
// both fields: 100 against 400 gives 40 * 0.5 = 20. An audio peak of 3277 is about -20 dB and
// reaches 40 of 60. The per-frame arrays need N entries. A click pins the details until a double
// click, and data-ready is set last, once everything is drawn and wired.
const char kReportScript[] = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var NS = 'http://www.w3.org/2000/svg';
  var N = data.frames;
  var BINS = 1200;  // the most columns drawn
  var per = Math.max(1, Math.ceil(N / BINS));
  var columns = Math.ceil(N / per);

  function el(name, attrs, parent) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function rect(parent, cls, first, last, y, h, extra) {
    var a = {'class': cls, x: first, y: y, width: last - first + 1, height: h,
             'data-first': first, 'data-last': last};
    for (var k in extra || {}) a[k] = extra[k];
    return el('rect', a, parent);
  }
  function svg(parent, height) {
    return el('svg', {viewBox: '0 0 ' + N + ' ' + height, preserveAspectRatio: 'none',
                      height: height}, parent);
  }
  // The largest value of each column of frames.
  function binned(values) {
    var out = [];
    for (var c = 0; c < columns; ++c) {
      var m = 0;
      for (var f = c * per; f < Math.min(N, (c + 1) * per); ++f) m = Math.max(m, values[f]);
      out.push(m);
    }
    return out;
  }
  function dateAt(frame) {
    var text = '';
    for (var i = 0; i < data.dates.length && data.dates[i][0] <= frame; ++i) text = data.dates[i][1];
    return text;
  }
  function recordingAt(frame) {
    for (var i = 0; i < data.recordings.length; ++i) {
      if (frame >= data.recordings[i].first && frame <= data.recordings[i].last) return i;
    }
    return -1;
  }
  var markWidth = Math.max(1, N / 600);

  // The timeline: bands, cuts, jumps, then the damage plot around its middle line.
  var timeline = document.getElementById('timeline');
  var labels = document.createElement('div');
  labels.className = 'labels';
  timeline.appendChild(labels);
  // A label where there is room for it since the last one.
  var pixels = Math.max(1, timeline.clientWidth) / N, labelled = -Infinity;
  data.recordings.forEach(function (r, i) {
    if ((r.first - labelled) * pixels < 150) return;
    labelled = r.first;
    var s = document.createElement('span');
    s.style.left = (100 * r.first / N) + '%';
    s.textContent = (i + 1) + ': ' + (r.from || r.tcIn || ('frame ' + r.first));
    s.title = 'recording ' + (i + 1) + ', frames ' + r.first + '-' + r.last +
              (r.from ? ', ' + r.from + ' to ' + r.to : '');
    labels.appendChild(s);
  });
  var H = 150, MID = 95, AMP = 40;
  var plot = svg(timeline, H);
  data.recordings.forEach(function (r, i) {
    rect(plot, 'band' + (i % 2 ? ' alt' : ''), r.first, r.last, 0, 22,
         {'data-recording': i + 1});
  });
  data.cuts.forEach(function (f) {
    el('rect', {'class': 'cut', x: f, y: 22, width: markWidth, height: 12, 'data-frame': f}, plot);
  });
  data.jumps.forEach(function (j) {
    el('rect', {'class': 'jump', x: j[0], y: 34, width: markWidth, height: 10,
                'data-frame': j[0], 'data-what': j[1]}, plot);
  });
  data.audio.forEach(function (a) {
    a.silences.forEach(function (s) { rect(plot, 'silence', s[0], s[1], 44, 8); });
  });
  el('rect', {'class': 'axis', x: 0, y: MID, width: N, height: 0.6}, plot);
  var even = binned(data.even), odd = binned(data.odd), aud = binned(data.audioErrors);
  var top = Math.max(1, Math.max.apply(null, even.concat(odd)));
  function bar(value) { return value > 0 ? Math.max(2, AMP * Math.sqrt(value / top)) : 0; }
  for (var c = 0; c < columns; ++c) {
    var first = c * per, last = Math.min(N, first + per) - 1;
    if (even[c] > 0) {
      rect(plot, 'damage even', first, last, MID - bar(even[c]), bar(even[c]),
           {'data-blocks': even[c]});
    }
    if (odd[c] > 0) {
      rect(plot, 'damage odd', first, last, MID + 0.6, bar(odd[c]), {'data-blocks': odd[c]});
    }
    if (aud[c] > 0) rect(plot, 'damage audioerr', first, last, H - 8, 8, {'data-samples': aud[c]});
  }
  data.lost.forEach(function (f) { rect(plot, 'damage lost', f, f, MID - AMP, 2 * AMP); });
  var cursor = el('rect', {'class': 'cursor', x: 0, y: 0, width: markWidth, height: H,
                           visibility: 'hidden'}, plot);

  // The audio overview, one plot per stream.
  var audioBox = document.getElementById('audio');
  var plots = [plot];
  if (data.audio.length === 0) audioBox.textContent = 'No audio.';
  data.audio.forEach(function (a) {
    var name = document.createElement('div');
    name.className = 'stream-name';
    name.textContent = 'stream ' + a.stream + ' (channel pair ' + (a.stream + 1) + ')';
    audioBox.appendChild(name);
    var p = svg(audioBox, 60);
    p.setAttribute('data-stream', a.stream);
    a.silences.forEach(function (s) { rect(p, 'silence', s[0], s[1], 0, 60); });
    var peaks = binned(a.peaks), d = 'M0 60';
    for (var c = 0; c < columns; ++c) {
      // Decibels below full scale, down to -60 dB, so quiet passages still show.
      var db = peaks[c] > 0 ? 20 * Math.log(peaks[c] / 32768) / Math.LN10 : -60;
      var h = 60 * Math.max(0, 60 + db) / 60;
      d += 'H' + (c * per) + 'V' + (60 - h).toFixed(1) + 'H' + Math.min(N, (c + 1) * per);
    }
    el('path', {'class': 'level', d: d + 'V60Z'}, p);
    plots.push(p);
  });

  // A frame's details on hover; a click keeps them.
  var point = document.getElementById('point');
  var pinned = false;
  function frameAt(event, target) {
    var box = target.getBoundingClientRect();
    var f = Math.floor((event.clientX - box.left) / box.width * N);
    return Math.max(0, Math.min(N - 1, f));
  }
  function show(f) {
    var r = recordingAt(f);
    var parts = ['frame ' + f, 'timecode ' + (data.timecodes[f] || '–'),
                 'recorded ' + (dateAt(f) || '–'),
                 'recording ' + (r >= 0 ? r + 1 : '–'),
                 'video blocks in error: even ' + data.even[f] + ', odd ' + data.odd[f],
                 'audio error samples ' + data.audioErrors[f]];
    data.audio.forEach(function (a) { parts.push('peak ' + a.stream + ': ' + a.peaks[f]); });
    point.textContent = parts.join(' · ');
    point.setAttribute('data-frame', f);
    cursor.setAttribute('x', f);
    cursor.setAttribute('visibility', 'visible');
  }
  plots.forEach(function (p) {
    p.addEventListener('mousemove', function (e) { if (!pinned) show(frameAt(e, p)); });
    p.addEventListener('click', function (e) { pinned = true; show(frameAt(e, p)); });
    p.addEventListener('dblclick', function () { pinned = false; });
  });

  // A scene's picture, larger.
  var viewer = document.getElementById('viewer');
  var image = document.getElementById('viewer-image');
  var caption = document.getElementById('viewer-caption');
  function open(thumb) {
    var small = thumb.querySelector('img');
    image.src = thumb.getAttribute('data-large') || (small ? small.src : '');
    image.setAttribute('data-frame', thumb.getAttribute('data-frame'));
    caption.textContent = 'frame ' + thumb.getAttribute('data-frame') + ' · ' +
        (thumb.getAttribute('data-timecode') || 'no timecode') + ' · ' +
        thumb.getAttribute('data-frames') + ' frames';
    viewer.hidden = false;
    show(Number(thumb.getAttribute('data-frame')));
  }
  Array.prototype.forEach.call(document.querySelectorAll('.thumb'), function (t) {
    t.addEventListener('click', function () { open(t); });
    t.addEventListener('keydown', function (e) { if (e.key === 'Enter') open(t); });
  });
  viewer.addEventListener('click', function () { viewer.hidden = true; });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') viewer.hidden = true;
  });
  document.body.setAttribute('data-ready', '1');
})();
)js";

}  // namespace tavdv
