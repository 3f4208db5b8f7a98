/**
 * What a user typed into the sign-in screen in the document before the page replaced it: the
 * fields' values, the focused field and its selection, in document order. Put back into the
 * page's own fields, as typing would (the fields' state follows their input events).
 */
export function keepTypedInput(container: Element): () => void {
  const fields = [...container.querySelectorAll("input")];
  const values = fields.map((field) => field.value);
  const focused = fields.findIndex((field) => field === document.activeElement);
  const selection =
    focused < 0
      ? null
      : [fields[focused].selectionStart, fields[focused].selectionEnd];
  return () => {
    const now = [...container.querySelectorAll("input")];
    const setValue = Object.getOwnPropertyDescriptor(
      HTMLInputElement.prototype,
      "value",
    )!.set!;
    now.forEach((field, i) => {
      const value = values[i];
      if (!value || field.type !== fields[i].type) return;
      setValue.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const field = now[focused] as HTMLInputElement | undefined;
    if (field === undefined) return;
    field.focus();
    if (selection && selection[0] !== null && selection[1] !== null)
      field.setSelectionRange(selection[0], selection[1]);
  };
}
