// Product facts the documents show or use.

// Where "Send Report" addresses its mail.
export const SupportAddress = 'tarnwick-support@example.org';
