#include "page.h"

namespace sim {

// The page polls /state and reloads /frame.png when the shown panel changed. A click becomes a
// tap, a drag a swipe, and with the pen on a drag is a pen stroke. The URL parameter click=x,y
// makes the page tap there by itself once it shows a first frame (used by the page's test).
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
<button data-r="0">Upright</button><button data-r="1">Rotation 1</button>
<button data-r="2">Rotation 2</button><button data-r="3">Upside down</button>
<button id="close">Close connection</button>
<button id="term">Close app (SIGTERM)</button>
<span id="status">waiting for the program…</span>
</div>
<div id="frame"><img id="panel" alt="panel" draggable="false"></div>
<script>
const img = document.getElementById('panel');
const statusEl = document.getElementById('status');
const params = new URLSearchParams(location.search);
let version = -1, updates = 0, loading = null, penOn = false, down = null, pts = [], clicked = false;
function act(u) { return fetch(u, {method: 'POST'}).catch(() => {}); }
function pos(e) {
  const r = img.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * img.naturalWidth / r.width);
  const y = Math.floor((e.clientY - r.top) * img.naturalHeight / r.height);
  return [Math.max(0, Math.min(img.naturalWidth - 1, x)), Math.max(0, Math.min(img.naturalHeight - 1, y))];
}
function tap(x, y) { return act('/tap?x=' + x + '&y=' + y); }
document.getElementById('pen').onclick = e => { penOn = !penOn; e.target.textContent = 'Pen: ' + (penOn ? 'on' : 'off'); };
document.getElementById('four').onclick = () => act('/fingers?n=4');
document.getElementById('close').onclick = () => act('/close');
document.getElementById('term').onclick = () => act('/sigterm');
document.querySelectorAll('button[data-r]').forEach(b => b.onclick = () => act('/rotate?r=' + b.dataset.r));
img.addEventListener('mousedown', e => { e.preventDefault(); down = pos(e); pts = [down]; });
img.addEventListener('mousemove', e => {
  if (!down || !penOn || pts.length > 400) return;
  const p = pos(e), q = pts[pts.length - 1];
  if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) >= 4) pts.push(p);
});
window.addEventListener('mouseup', e => {
  if (!down) return;
  const p = pos(e), d = down;
  down = null;
  if (penOn) { pts.push(p); act('/pen?pts=' + pts.map(q => q.join(',')).join(';')); return; }
  if (Math.abs(p[0] - d[0]) < 12 && Math.abs(p[1] - d[1]) < 12) tap(d[0], d[1]);
  else act('/swipe?x0=' + d[0] + '&y0=' + d[1] + '&x1=' + p[0] + '&y1=' + p[1]);
});
img.onload = () => {
  const v = loading; loading = null;
  act('/showed?v=' + v.version);
  statusEl.textContent = v.connected ? 'rotation ' + v.rotation + ', ' + v.updates + ' updates' : 'no program connected';
  const c = params.get('click');
  if (c && !clicked && v.updates > 0) {
    clicked = true;
    const [x, y] = c.split(',').map(Number);
    tap(x, y);
  }
};
img.onerror = () => { loading = null; version = -1; };
async function poll() {
  try {
    const s = await (await fetch('/state')).json();
    if (s.version !== version && loading === null) {
      version = s.version; loading = s;
      img.src = '/frame.png?v=' + s.version;
    }
  } catch (e) { statusEl.textContent = 'simulator not reachable'; }
  setTimeout(poll, 250);
}
poll();
</script></body></html>
)html";

}  // namespace sim
