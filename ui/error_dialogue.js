// The error dialogue: shows one reported error and can hand it to support as a prepared mail.
import { errorDetailsMarkup } from './error_text.js';
import { supportMailLink, supportReportText } from './mail_link.js';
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
// Without a mail program the report would go nowhere without a word: say so, and offer it on the
// clipboard instead.
async function copyReport() {
  const { AppVersion, ErrorId, ErrorMessage } = await parametersReady;
  const copied = await view.copyText(supportReportText(SupportAddress, AppVersion, ErrorId, ErrorMessage))
    .catch(() => false);
  document.getElementById('err_no_mail_text').textContent = copied === true
    ? `The report has been copied to the clipboard: paste it into a mail to ${SupportAddress}.`
    : 'The report could not be copied to the clipboard.';
}

function offerToCopy() {
  document.getElementById('err_no_mail_text').textContent =
    'No mail program is set up to send the report. Copy it to the clipboard instead?';
  const offer = document.getElementById('err_no_mail');
  offer.hidden = false;
  offer.querySelector('.copy_report').focus();
}

document.querySelector('.button.send').addEventListener('click', async () => {
  if ((await sendSupportMail().catch(() => false)) === true)
    view.close();
  else
    offerToCopy();
});
document.querySelector('.button.copy_report').addEventListener('click', copyReport);
document.querySelector('.button.dont_send').addEventListener('click', () => view.close());
// Escape, like the first focus, is the choice that sends nothing.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    event.preventDefault();
    view.close();
  }
});
document.querySelector('.button.dont_send').focus();

const { AppVersion, ErrorId, ErrorMessage } = await parametersReady;
document.getElementById('err_dialog_message').innerHTML = errorDetailsMarkup(AppVersion, ErrorId, ErrorMessage);
