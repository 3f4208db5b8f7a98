/**
 * Where each sound plays from once known: the web view's media may not read the pages' own
 * scheme (WebKitGTK hands the address to GStreamer, which knows no such scheme, and a blob of
 * it fails the same way), so a sound that fails there is fetched once and played from a data
 * address.
 */
const fromMemory = new Map<string, Promise<string>>();

function dataAddress(type: string, bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk)
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return `data:${type};base64,${btoa(binary)}`;
}

function inMemory(path: string): Promise<string> {
  let url = fromMemory.get(path);
  if (url === undefined) {
    url = fetch(path).then(async (answer) => {
      if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
      const type =
        answer.headers.get("content-type") ?? "application/octet-stream";
      return dataAddress(type, new Uint8Array(await answer.arrayBuffer()));
    });
    // A failed fetch is tried again next time.
    url.catch(() => fromMemory.delete(path));
    fromMemory.set(path, url);
  }
  return url;
}

function start(source: string, path: string): Promise<void> {
  const audio = new Audio(source);
  audio.addEventListener("ended", () => console.log("[Son] Son joué:", path), {
    once: true,
  });
  return new Promise<void>((resolve, reject) => {
    audio.addEventListener("error", () => reject(audio.error), { once: true });
    const playing = audio.play();
    if (playing && typeof playing.then === "function")
      playing.then(resolve, reject);
    else resolve();
  });
}

async function playFromMemory(path: string): Promise<void> {
  try {
    await start(await inMemory(path), path);
  } catch (error) {
    console.warn("[Son] Lecture impossible:", path, error);
  }
}

/** Plays a sound once; a missing file or a refused playback is logged and changes nothing else. */
export function playSoundOnce(path: string): void {
  try {
    if (fromMemory.has(path)) {
      void playFromMemory(path);
      return;
    }
    start(path, path).catch(() => playFromMemory(path));
  } catch {
    // No audio support, or the element refused at once: nothing depends on the sound.
  }
}
