// The error dialogue: shows one reported error and can hand it to support as a prepared mail.
import { errorDetailsMarkup } from './error_text.js';
import { supportMailLink } from './mail_link.js';
import { SupportAddress } from './product.js';

const parametersReady = view.dialogParameters().then((parameters) => parameters ?? {}, () => ({}));

async function sendSupportMail() {
  const { AppVersion, ErrorId, ErrorMessage } = await parametersReady;
  return view.launch(supportMailLink(SupportAddress, AppVersion, ErrorId, ErrorMessage));
}

document.addEventListener('click', (event) => {
  const link = event.target.closest?.('a[href]');
  if (link && /^mailto/i.test(link.getAttribute('href'))) {
    event.preventDefault();
    sendSupportMail();
  }
});
document.querySelector('.button.send').addEventListener('click', async () => {
  await sendSupportMail().catch(() => false);
  view.close();
});
document.querySelector('.button.dont_send').addEventListener('click', () => view.close());
document.querySelector('.button.send').focus();

const { AppVersion, ErrorId, ErrorMessage } = await parametersReady;
document.getElementById('err_dialog_message').innerHTML = errorDetailsMarkup(AppVersion, ErrorId, ErrorMessage);
