/** Tries to play a sound once; a missing file or a refused playback is silently ignored. */
export function playSoundOnce(path: string): void {
  try {
    const audio = new Audio(path);
    const playing = audio.play();
    if (playing && typeof playing.catch === "function") playing.catch(() => {});
  } catch {
    // No audio support, or the element refused at once: nothing depends on the sound.
  }
}
