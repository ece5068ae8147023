// Native results count as success only when they are true or 1; anything else is a failure.
export function isSuccess(result) {
  return result === true || result === 1;
}
