import { moduleValue } from './sub/helper.mjs';
window.moduleValue = moduleValue;
