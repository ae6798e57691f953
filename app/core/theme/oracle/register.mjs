// The package's modules import each other without file extensions; this resolves them.
import { register } from 'node:module';
register('./resolve_hooks.mjs', import.meta.url);
