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

function record(name, args) {
  window.__calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
}

// Labels are shown as text, never read as markup.
function tooltipOf(label) {
  const span = document.createElement('span');
  span.className = 'map-label';
  span.textContent = String(label);
  return span;
}

function place(id, marker, label, permanent, above) {
  delMarkerOnly(id);
  marker.bindTooltip(tooltipOf(label), { permanent, direction: 'top', offset: [0, -above] });
  marker.addTo(map);
  markers.set(String(id), marker);
}

function delMarkerOnly(id) {
  const old = markers.get(String(id));
  if (old) {
    old.remove();
    markers.delete(String(id));
  }
}

function center(lat, lng) {
  record('center', [lat, lng]);
  map.setView([lat, lng], Math.max(map.getZoom(), 13));
}

function addMarker(id, lat, lng, label, flag) {
  record('addMarker', [id, lat, lng, label, flag]);
  // Plain markers come by the thousand on a track: small dots, labelled on hover.
  const dot = L.circleMarker([lat, lng], { radius: 4, color: '#0d47a1', weight: 1, fillColor: '#42a5f5', fillOpacity: 1 });
  place(id, dot, label, false, 6);
}

function addSpecialMarker(id, lat, lng, label, image) {
  record('addSpecialMarker', [id, lat, lng, label, image]);
  const special = /^(start|end)\.png$/.test(image);
  const icon = L.icon({
    iconUrl: new URL(String(image), document.baseURI).href,
    iconSize: special ? [28, 28] : [24, 36],
    iconAnchor: special ? [14, 14] : [12, 36],
  });
  place(id, L.marker([lat, lng], { icon }), label, true, special ? 14 : 36);
}

function delMarker(id) {
  record('delMarker', [id]);
  delMarkerOnly(id);
}

function polyline(points) {
  record('polyline', [points]);
  const line = L.polyline(points.map((p) => [p.lat, p.lng]), { color: '#1565c0', weight: 3 }).addTo(map);
  lines.push(line);
}

function clear() {
  record('clear', []);
  markers.forEach((m) => m.remove());
  markers.clear();
  lines.splice(0).forEach((l) => l.remove());
}
