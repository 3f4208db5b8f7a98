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
