// Lets extensionless relative imports resolve to their .js files.
export async function resolve(specifier, context, next) {
  try { return await next(specifier, context); }
  catch (e) { if (specifier.startsWith('.')) return next(specifier + '.js', context); throw e; }
}
