// Makes world.geojson (land, whose outline is the coast, and the borders between countries) from the Natural Earth TopoJSON of world-atlas.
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
const world = {
  type: 'FeatureCollection',
  features: [
    { type: 'Feature', properties: { kind: 'land' }, geometry: merge(topology, topology.objects.land.geometries) },
    { type: 'Feature', properties: { kind: 'border' }, geometry: borders },
  ].map((f) => ({ ...f, geometry: { type: f.geometry.type, coordinates: round(f.geometry.coordinates) } })),
};
process.stdout.write(JSON.stringify(world));
