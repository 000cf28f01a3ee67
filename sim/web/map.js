// The local service's map page: no tiles (it works offline), Natural Earth outlines and a
// graticule, and the six functions the console calls.
'use strict';

// What the console called, in order, with its arguments as received; tests read it back.
window.__calls = [];

// Canvas: a day's track brings thousands of markers and points.
const map = L.map('map', { worldCopyJump: true, preferCanvas: true }).setView([30, 110], 3);
const markers = new Map();
const lines = [];

fetch('/maps/world.geojson')
  .then((reply) => reply.json())
  .then((world) => {
    L.geoJSON(world, {
      interactive: false,
      style: (f) =>
        f.properties.kind === 'land'
          ? { color: '#8a8a7a', weight: 1, fillColor: '#f4f1e6', fillOpacity: 1 }
          : { color: '#b0a898', weight: 1, dashArray: '3 3' },
    }).addTo(map).bringToBack();
  })
  .catch(() => {});

// Lines every so many degrees, finer as the map zooms in, each with its value at the edge.
const graticule = L.layerGroup().addTo(map);
const steps = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001];

function drawGraticule() {
  graticule.clearLayers();
  const bounds = map.getBounds();
  const span = Math.max(bounds.getNorth() - bounds.getSouth(), 1e-6);
  const step = steps.find((s) => span / s >= 4 && span / s <= 12) ?? steps[steps.length - 1];
  const digits = Math.max(0, -Math.floor(Math.log10(step)));
  const style = { color: '#7d93a6', weight: 0.6, opacity: 0.7, interactive: false };
  const west = Math.floor(bounds.getWest() / step) * step;
  const east = bounds.getEast();
  const south = Math.max(Math.floor(bounds.getSouth() / step) * step, -90);
  const north = Math.min(bounds.getNorth(), 90);
  const label = (text, at, anchor) =>
    L.marker(at, {
      interactive: false,
      keyboard: false,
      icon: L.divIcon({ className: 'graticule-label', html: text, iconSize: null, iconAnchor: anchor }),
    }).addTo(graticule);
  for (let lat = south; lat <= north; lat += step) {
    L.polyline([[lat, bounds.getWest()], [lat, east]], style).addTo(graticule);
    label(`${Math.abs(lat).toFixed(digits)}°${lat < 0 ? 'S' : 'N'}`, [lat, bounds.getWest()], [-2, 12]);
  }
  for (let lng = west; lng <= east; lng += step) {
    L.polyline([[south, lng], [north, lng]], style).addTo(graticule);
    const wrapped = ((((lng + 180) % 360) + 360) % 360) - 180;
    label(`${Math.abs(wrapped).toFixed(digits)}°${wrapped < 0 ? 'W' : 'E'}`, [north, lng], [-2, -2]);
  }
}
map.on('moveend zoomend resize', drawGraticule);
drawGraticule();

// The latest calls only, so that a long demo session does not grow the page without bound.
const keptCalls = 100000;

// The arguments as received: every call's are fresh values that nothing here changes, so they are
// kept without a copy (a day's line alone holds tens of thousands of points).
function record(name, args) {
  window.__calls.push({ name, args });
  if (window.__calls.length > 2 * keptCalls) window.__calls.splice(0, window.__calls.length - keptCalls);
}

// Labels are shown as text, never read as markup.
function tooltipOf(label) {
  const span = document.createElement('span');
  span.className = 'map-label';
  span.textContent = String(label);
  return span;
}

// All plain markers in one layer of the canvas, drawn as one path: a track brings thousands,
// which as a layer each would cost their own bookkeeping and drawing.
const DotSet = L.Path.extend({
  options: {
    radius: 4,
    color: '#0d47a1',
    weight: 1,
    fill: true,
    fillColor: '#42a5f5',
    fillOpacity: 1,
    // Overlapping dots in one path: the even-odd rule would cut holes where they meet.
    fillRule: 'nonzero',
  },

  initialize(options) {
    L.setOptions(this, options);
    this._dots = new Map();
  },

  put(id, lat, lng, label) {
    this._dots.set(id, { latlng: L.latLng(lat, lng), label, point: null });
  },

  drop(id) {
    return this._dots.delete(id);
  },

  empty() {
    this._dots.clear();
  },

  // The dot at a layer point; of several, the one drawn last, which is on top.
  dotAt(p) {
    const reach = this.options.radius + this._clickTolerance();
    let found = null;
    this._dots.forEach((dot) => {
      if (dot.point && p.distanceTo(dot.point) <= reach) found = dot;
    });
    return found;
  },

  _project() {
    let bounds = null;
    this._dots.forEach((dot) => {
      dot.point = this._map.latLngToLayerPoint(dot.latlng);
      if (bounds) bounds.extend(dot.point);
      else bounds = L.bounds(dot.point, dot.point);
    });
    const r = this.options.radius + this._clickTolerance();
    this._pxBounds = bounds ? L.bounds(bounds.min.subtract([r, r]), bounds.max.add([r, r])) : undefined;
  },

  _update() {
    if (this._map) this._updatePath();
  },

  _updatePath() {
    const renderer = this._renderer;
    if (!renderer._drawing || !this._pxBounds) return;
    const ctx = renderer._ctx;
    const r = this.options.radius;
    const view = renderer._bounds;
    ctx.beginPath();
    this._dots.forEach(({ point: p }) => {
      if (p.x + r < view.min.x || p.x - r > view.max.x || p.y + r < view.min.y || p.y - r > view.max.y) return;
      ctx.moveTo(p.x + r, p.y);
      ctx.arc(p.x, p.y, r, 0, Math.PI * 2, false);
    });
    renderer._fillStroke(ctx, this);
  },

  _containsPoint(p) {
    return this.dotAt(p) !== null;
  },
});

const dots = new DotSet().addTo(map);

// One label for all plain markers, shown for the dot under the pointer.
const hoverLabel = L.tooltip({ direction: 'top', offset: [0, -6] });

dots.on('mouseover mousemove', (event) => {
  const dot = dots.dotAt(event.layerPoint);
  if (!dot) return;
  hoverLabel.setContent(tooltipOf(dot.label));
  map.openTooltip(hoverLabel, dot.latlng);
});
dots.on('mouseout', () => map.closeTooltip(hoverLabel));

// What one evaluated pass changes goes on the map together once it has run, so that a day's track
// is projected once, at the view its last call chose, not again for every centring.
const pending = new Set();
let dotsChanged = false;
let flushQueued = false;

function changed() {
  if (flushQueued) return;
  flushQueued = true;
  queueMicrotask(flush);
}

function flush() {
  flushQueued = false;
  pending.forEach((layer) => layer.addTo(map));
  pending.clear();
  if (dotsChanged) {
    dotsChanged = false;
    map.closeTooltip(hoverLabel);
    dots.redraw();
  }
}

function show(layer) {
  pending.add(layer);
  changed();
}

function hide(layer) {
  if (!pending.delete(layer)) layer.remove();
}

function changeDots() {
  dotsChanged = true;
  changed();
}

function place(id, marker) {
  delMarkerOnly(id);
  show(marker);
  markers.set(String(id), marker);
}

function delMarkerOnly(id) {
  const old = markers.get(String(id));
  if (old) {
    hide(old);
    markers.delete(String(id));
  }
  if (dots.drop(String(id))) changeDots();
}

function center(lat, lng) {
  record('center', [lat, lng]);
  map.setView([lat, lng], Math.max(map.getZoom(), 13));
}

function addMarker(id, lat, lng, label, flag) {
  record('addMarker', [id, lat, lng, label, flag]);
  // Plain markers come by the thousand on a track: small dots, labelled on hover.
  delMarkerOnly(id);
  dots.put(String(id), lat, lng, label);
  changeDots();
}

function addSpecialMarker(id, lat, lng, label, image) {
  record('addSpecialMarker', [id, lat, lng, label, image]);
  const special = /^(start|end)\.png$/.test(image);
  const icon = L.icon({
    iconUrl: new URL(String(image), document.baseURI).href,
    iconSize: special ? [28, 28] : [24, 36],
    iconAnchor: special ? [14, 14] : [12, 36],
  });
  const marker = L.marker([lat, lng], { icon });
  marker.bindTooltip(tooltipOf(label), { permanent: true, direction: 'top', offset: [0, special ? -14 : -36] });
  place(id, marker);
}

function delMarker(id) {
  record('delMarker', [id]);
  delMarkerOnly(id);
}

function polyline(points) {
  record('polyline', [points]);
  const line = L.polyline(points, { color: '#1565c0', weight: 3 });
  show(line);
  lines.push(line);
}

function clear() {
  record('clear', []);
  markers.forEach(hide);
  markers.clear();
  dots.empty();
  changeDots();
  lines.splice(0).forEach(hide);
}
