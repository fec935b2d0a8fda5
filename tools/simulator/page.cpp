#include "page.h"

namespace sim {

// The page polls state and reloads frame.png when the shown panel changed. A click becomes a tap,
// a drag a swipe, and with the pen on a drag is a pen stroke, sent while it is drawn. The URL
// parameters click=x,y and stroke=x,y;x,y;... make the page tap or draw by itself once it shows a
// first frame (used by the page's tests).
const char kPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Penwick tablet simulator</title>
<style>
body{font-family:sans-serif;margin:8px;background:#d8d8d8}
#frame{display:inline-block;padding:14px;background:#2a2a2a;border-radius:16px}
#panel{display:block;height:86vh;background:#fff;cursor:crosshair;user-select:none}
.bar{margin-bottom:6px}.bar button{margin:2px 2px 2px 0}
#status{margin-left:8px;color:#333}
</style></head><body>
<div class="bar">
<button id="pen">Pen: off</button>
<button id="four">Four-finger tap</button>
<button data-r="0">Upright</button><button data-r="1">Turned left (a quarter anticlockwise)</button>
<button data-r="2">Turned right (a quarter clockwise)</button><button data-r="3">Upside down</button>
<button id="close">Close connection</button>
<button id="term">Close app (SIGTERM)</button>
<span id="status">waiting for the program…</span>
</div>
<div id="frame"><img id="panel" alt="panel" draggable="false"></div>
<script>
const img = document.getElementById('panel');
const statusEl = document.getElementById('status');
const params = new URLSearchParams(location.search);
let version = -1, loading = null, penOn = false, down = null, clicked = false;
// Actions go out one after another, in order: the parts of a stroke must reach the tablet in the
// order they were drawn. Addresses are relative: the page's own address carries its token.
let chain = Promise.resolve();
function act(path, params) {
  const body = new URLSearchParams(params || {});
  chain = chain.then(() => fetch(path, {method: 'POST', body}).catch(() => {}));
  return chain;
}
function pos(e) {
  const r = img.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * img.naturalWidth / r.width);
  const y = Math.floor((e.clientY - r.top) * img.naturalHeight / r.height);
  return [Math.max(0, Math.min(img.naturalWidth - 1, x)), Math.max(0, Math.min(img.naturalHeight - 1, y))];
}
function tap(x, y) { return act('tap', {x, y}); }
// A pen stroke is sent as it is drawn: its start at once, the points since the last part every
// 30 ms while it goes on, and its end when the pen lifts, as the tablet's pen would.
let last = null, moves = [], flusher = null;
const joined = pts => pts.map(q => q.join(',')).join(';');
function flushPen() { if (moves.length) { act('pen', {k: 'move', pts: joined(moves)}); moves = []; } }
function penDown(p) { last = p; moves = []; act('pen', {k: 'down', pts: joined([p])}); flusher = setInterval(flushPen, 30); }
function penMove(p) {
  if (Math.abs(p[0] - last[0]) + Math.abs(p[1] - last[1]) < 4) return;
  moves.push(p); last = p;
}
function penUp(p) {
  clearInterval(flusher);
  if (p[0] !== last[0] || p[1] !== last[1]) moves.push(p);
  flushPen();
  return act('pen', {k: 'up', pts: joined([p])});
}
function setPen(on) { penOn = on; document.getElementById('pen').textContent = 'Pen: ' + (on ? 'on' : 'off'); }
document.getElementById('pen').onclick = () => setPen(!penOn);
document.getElementById('four').onclick = () => act('fingers', {n: 4});
document.getElementById('close').onclick = () => act('close');
document.getElementById('term').onclick = () => act('sigterm');
document.querySelectorAll('button[data-r]').forEach(b => b.onclick = () => act('rotate', {r: b.dataset.r}));
img.addEventListener('mousedown', e => { e.preventDefault(); down = pos(e); if (penOn) penDown(down); });
img.addEventListener('mousemove', e => { if (down && penOn) penMove(pos(e)); });
window.addEventListener('mouseup', e => {
  if (!down) return;
  const p = pos(e), d = down;
  down = null;
  if (penOn) { penUp(p); return; }
  if (Math.abs(p[0] - d[0]) < 12 && Math.abs(p[1] - d[1]) < 12) tap(d[0], d[1]);
  else act('swipe', {x0: d[0], y0: d[1], x1: p[0], y1: p[1]});
});
// For the page's tests: stroke=x,y;x,y;... draws that stroke with the pen, a point every 20 ms.
async function drawStroke(stroke) {
  const pts = stroke.split(';').map(q => q.split(',').map(Number));
  setPen(true);
  penDown(pts[0]);
  for (const p of pts.slice(1)) { await new Promise(r => setTimeout(r, 20)); penMove(p); }
  await penUp(pts[pts.length - 1]);
  setPen(false);
}
img.onload = () => {
  const v = loading; loading = null;
  act('showed', {v: v.version});
  statusEl.textContent = v.connected ? 'rotation ' + v.rotation + ', ' + v.updates + ' updates' : 'no program connected';
  // For the page's tests: click=x,y taps there, once the page shows a first frame of the program.
  if (!clicked && v.updates > 0 && (params.get('click') || params.get('stroke'))) {
    clicked = true;
    if (params.get('stroke')) drawStroke(params.get('stroke'));
    else { const [x, y] = params.get('click').split(',').map(Number); tap(x, y); }
  }
};
img.onerror = () => { loading = null; version = -1; };
async function poll() {
  try {
    const s = await (await fetch('state')).json();
    if (s.version !== version && loading === null) {
      version = s.version; loading = s;
      img.src = 'frame.png?v=' + s.version;
    }
  } catch (e) { statusEl.textContent = 'simulator not reachable'; }
  setTimeout(poll, 250);
}
poll();
</script></body></html>
)html";

}  // namespace sim
