// Makes world.geojson, the land (its outline is the coast) and the borders between countries,
// from the Natural Earth TopoJSON of world-atlas.
// Run once, by hand, where the two packages are installed:
//   npm install world-atlas@2.0.2 topojson-client@3.1.0
//   node make-world.mjs node_modules/world-atlas/countries-110m.json > world.geojson
import { readFileSync } from 'node:fs';
import { merge, mesh } from 'topojson-client';

const topology = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const countries = topology.objects.countries;

// Three decimals are about 100 m, far finer than the data itself.
const round = (value) =>
  Array.isArray(value) ? value.map(round) : Math.round(value * 1000) / 1000;

const borders = mesh(topology, countries, (a, b) => a !== b);

// A ring that crosses the 180th meridian would be drawn straight across the map: let its
// longitudes run on past 180 instead. Rings around a pole (one crossing) stay as they are.
const unwrap = (ring) => {
  const crossings = ring.filter((p, i) => i > 0 && Math.abs(p[0] - ring[i - 1][0]) > 180).length;
  if (crossings === 0 || crossings % 2 === 1) return ring;
  let shift = 0;
  return ring.map((p, i) => {
    if (i > 0) {
      const step = p[0] - ring[i - 1][0];
      if (step > 180) shift -= 360;
      else if (step < -180) shift += 360;
    }
    return [p[0] + shift, p[1]];
  });
};
const unwrapPolygons = (g) => ({ ...g, coordinates: g.coordinates.map((polygon) => polygon.map(unwrap)) });

const world = {
  type: 'FeatureCollection',
  features: [
    { type: 'Feature', properties: { kind: 'land' }, geometry: unwrapPolygons(merge(topology, topology.objects.land.geometries)) },
    { type: 'Feature', properties: { kind: 'border' }, geometry: { ...borders, coordinates: borders.coordinates.map(unwrap) } },
  ].map((f) => ({ ...f, geometry: { type: f.geometry.type, coordinates: round(f.geometry.coordinates) } })),
};
process.stdout.write(JSON.stringify(world));
