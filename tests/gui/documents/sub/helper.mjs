export const moduleValue = 'loaded from a module';
