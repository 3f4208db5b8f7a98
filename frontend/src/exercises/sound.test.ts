import { afterEach, beforeEach, expect, it, vi } from "vitest";

// Each case starts with a fresh module: the module remembers where each sound plays from.
async function load() {
  vi.resetModules();
  return (await import("./sound")).playSoundOnce;
}

let sources: string[];
let fails: (source: string) => boolean;

beforeEach(() => {
  sources = [];
  fails = () => false;
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(window.HTMLMediaElement.prototype, "play").mockImplementation(
    function (this: HTMLMediaElement) {
      sources.push(this.src);
      return fails(this.src)
        ? Promise.reject(new DOMException("no", "NotSupportedError"))
        : Promise.resolve();
    },
  );
  vi.stubGlobal(
    "fetch",
    vi.fn(
      async () =>
        new Response("ID3", {
          status: 200,
          headers: { "Content-Type": "audio/mpeg" },
        }),
    ),
  );
});
afterEach(() => vi.unstubAllGlobals());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

it("plays a sound from its address when the engine can", async () => {
  const play = await load();
  play("/notification.mp3");
  await settle();
  expect(sources).toEqual(["http://localhost:3000/notification.mp3"]);
  expect(fetch).not.toHaveBeenCalled();
});

it("plays from memory, fetched once, where the engine cannot read the address", async () => {
  fails = (source) => !source.startsWith("data:");
  const play = await load();
  play("/notification.mp3");
  await settle();
  play("/notification.mp3");
  await settle();
  expect(sources).toEqual([
    "http://localhost:3000/notification.mp3",
    "data:audio/mpeg;base64,SUQz",
    "data:audio/mpeg;base64,SUQz",
  ]);
  expect(fetch).toHaveBeenCalledTimes(1);
  expect(console.warn).not.toHaveBeenCalled();
});

it("logs a sound that cannot be had, and tries the file again next time", async () => {
  fails = () => true;
  vi.mocked(fetch).mockResolvedValueOnce(new Response("", { status: 404 }));
  const play = await load();
  play("/notification.mp3");
  await settle();
  expect(console.warn).toHaveBeenCalledWith(
    "[Son] Lecture impossible:",
    "/notification.mp3",
    expect.any(Error),
  );
  play("/notification.mp3");
  await settle();
  expect(fetch).toHaveBeenCalledTimes(2);
});
