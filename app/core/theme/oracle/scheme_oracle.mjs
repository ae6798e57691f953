// Prints the reference tonal-spot schemes of @material/material-color-utilities for the seeds
// given as hexadecimal arguments, one line a seed and brightness: seed dark role=argb ...
// Run with: node --import <this folder>/register.mjs scheme_oracle.mjs <node_modules> <seed>...
import path from 'node:path';

const [modules, ...seeds] = process.argv.slice(2);
const m = await import(path.join(modules, '@material/material-color-utilities/index.js'));
const roles = ['primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'secondaryContainer',
  'onSecondaryContainer', 'tertiary', 'tertiaryContainer', 'surface', 'onSurface', 'onSurfaceVariant',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'inverseSurface', 'inversePrimary', 'outline', 'outlineVariant'];
for (const seed of seeds) {
  for (const dark of [false, true]) {
    const scheme = new m.SchemeTonalSpot(m.Hct.fromInt(parseInt(seed, 16) >>> 0), dark, 0);
    const parts = roles.map((r) => `${r}=${(m.MaterialDynamicColors[r].getArgb(scheme) >>> 0).toString(16)}`);
    const hct = m.Hct.fromInt(parseInt(seed, 16) >>> 0);
    parts.push(`hue=${hct.hue}`, `chroma=${hct.chroma}`, `tone=${hct.tone}`);
    console.log(`${seed} ${dark ? 1 : 0} ${parts.join(' ')}`);
  }
}
