import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Button, Modal, Toggle } from ".";

describe("Toggle", () => {
  it.each([
    [false, false, "Actif", true],
    [true, false, "En pause", false],
    [false, true, "Hors horaires", null],
  ])(
    "checked=%s disabled=%s has tooltip %s",
    (checked, disabled, title, next) => {
      const onChange = vi.fn();
      render(
        <Toggle checked={checked} onChange={onChange} disabled={disabled} />,
      );
      const toggle = screen.getByRole("switch");
      expect(toggle).toHaveAttribute("aria-checked", String(checked));
      expect(toggle).toHaveAttribute("title", title);
      fireEvent.click(toggle);
      if (next === null) expect(onChange).not.toHaveBeenCalled();
      else expect(onChange).toHaveBeenCalledWith(next);
    },
  );
});

it("Button lets the caller's classes win over its variant's", () => {
  render(
    <Button className="bg-green-600 disabled:opacity-75" disabled>
      Enregistré !
    </Button>,
  );
  const classes = screen.getByRole("button").className.split(" ");
  expect(classes).toContain("bg-green-600");
  expect(classes).not.toContain("bg-zinc-900");
  expect(classes).toContain("disabled:opacity-75");
  expect(classes).not.toContain("disabled:opacity-50");
});

it("Button passes its attributes to the button element", () => {
  render(
    <Button disabled title="Plus tard" className="extra">
      OK
    </Button>,
  );
  const button = screen.getByRole("button", { name: "OK" });
  expect(button).toBeDisabled();
  expect(button).toHaveAttribute("title", "Plus tard");
  expect(button).toHaveClass("extra");
});

describe("Modal", () => {
  it("renders and listens to nothing while closed", () => {
    const onClose = vi.fn();
    render(
      <Modal open={false} onClose={onClose}>
        inside
      </Modal>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("closes on Escape and on the backdrop", () => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose}>
        inside
      </Modal>,
    );
    expect(screen.getByRole("dialog")).toHaveAttribute("aria-modal", "true");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByText("inside"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("without overlay has no backdrop but still closes on Escape", () => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} noOverlay widthClass="max-w-sm">
        inside
      </Modal>,
    );
    expect(screen.queryByTestId("modal-backdrop")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("Modal and the keyboard", () => {
  function Page({ open }: { open: boolean }) {
    return (
      <>
        <button type="button">behind</button>
        <Modal open={open} onClose={() => {}}>
          <button type="button">first</button>
          <button type="button">second</button>
        </Modal>
      </>
    );
  }
  const tab = (shiftKey = false) =>
    fireEvent.keyDown(document.activeElement ?? document.body, {
      key: "Tab",
      shiftKey,
    });

  it("keeps Tab inside while open and gives the focus back when it closes", () => {
    const view = render(<Page open={false} />);
    const behind = screen.getByRole("button", { name: "behind" });
    behind.focus();
    view.rerender(<Page open />);
    const [first, second] = ["first", "second"].map((name) =>
      screen.getByRole("button", { name }),
    );
    expect(document.activeElement).toBe(first);
    tab();
    expect(document.activeElement).toBe(second);
    tab();
    expect(document.activeElement).toBe(first);
    tab(true);
    expect(document.activeElement).toBe(second);
    view.rerender(<Page open={false} />);
    expect(document.activeElement).toBe(behind);
  });

  // Shift+Tab as each engine reports it: WebKitGTK's key is "Unidentified" (GDK's ISO_Left_Tab).
  it.each([
    ["the standard form", { key: "Tab" }],
    ["WebKitGTK's form", { key: "Unidentified", code: "Tab" }],
  ])("Shift+Tab wraps to the last control, in %s", (_, form) => {
    render(<Page open />);
    const [first, second] = ["first", "second"].map((name) =>
      screen.getByRole("button", { name }),
    );
    expect(document.activeElement).toBe(first);
    const shiftTab = () =>
      fireEvent.keyDown(document.activeElement!, { ...form, shiftKey: true });
    expect(shiftTab()).toBe(false); // the engine's own move is cancelled
    expect(document.activeElement).toBe(second);
    shiftTab();
    expect(document.activeElement).toBe(first);
  });

  it("scrolls its content back to the top for a new step", () => {
    const view = render(
      <Modal open onClose={() => {}} scrollKey="one">
        step
      </Modal>,
    );
    const content = screen.getByText("step");
    content.scrollTop = 120;
    view.rerender(
      <Modal open onClose={() => {}} scrollKey="one">
        step
      </Modal>,
    );
    expect(content.scrollTop).toBe(120);
    view.rerender(
      <Modal open onClose={() => {}} scrollKey="two">
        step
      </Modal>,
    );
    expect(content.scrollTop).toBe(0);
  });

  it("holds the page behind still while open", () => {
    const view = render(<Page open />);
    expect(document.documentElement.style.overflow).toBe("hidden");
    view.rerender(<Page open={false} />);
    expect(document.documentElement.style.overflow).toBe("");
  });
});
