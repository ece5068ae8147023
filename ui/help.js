// The user guide names the platform's own program and folders; Escape closes it.
import { Platform } from './platform.js';

const fill = (selector, text) => {
  for (const element of document.querySelectorAll(selector))
    element.textContent = text;
};
fill('.vbox_manage_name', Platform.vboxManageName);
fill('.default_vbox_folder', Platform.defaultVboxFolder);
fill('.data_folder', Platform.dataFolder);

document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape')
    view.close();
});
// Contents links scroll the guide; the view itself never navigates.
document.addEventListener('click', (event) => {
  const link = event.target.closest?.('a[href^="#"]');
  if (!link)
    return;
  event.preventDefault();
  document.getElementById(link.getAttribute('href').slice(1))?.scrollIntoView();
});
document.getElementById('help_text').focus();
