(() => {
  const handlers = window.webkit.messageHandlers;
  const request = handlers.brelmora;
  window.__BRELMORA_POST__ = (text) => request.postMessage(String(text));
  const sink = handlers.brelmoraConsole;
  // Values are written as JSON, cut at a budget while they are walked: a page that logs a list
  // of tens of thousands of entries must not pay for serialising all of it on every line.
  const budget = 2000;
  const cut = (text) => (text.length > budget ? `${text.slice(0, budget)}…` : text);
  const json = (value) => {
    let out = "";
    const seen = new Set();
    const put = (v) => {
      if (v !== null && typeof v === "object" && typeof v.toJSON === "function") v = v.toJSON();
      if (v === null || typeof v === "boolean" || typeof v === "number") {
        out += JSON.stringify(v);
      } else if (typeof v === "string") {
        out += JSON.stringify(cut(v));
      } else if (typeof v !== "object") {
        out += String(v);
      } else if (seen.has(v)) {
        out += '"[circular]"';
      } else {
        seen.add(v);
        const list = Array.isArray(v);
        out += list ? "[" : "{";
        let first = true;
        for (const key of list ? v.keys() : Object.keys(v)) {
          const item = v[key];
          if (!list && (item === undefined || typeof item === "function")) continue;
          if (!first) out += ",";
          first = false;
          if (out.length >= budget) {
            out += "…";
            break;
          }
          if (!list) out += `${JSON.stringify(key)}:`;
          put(list && (item === undefined || typeof item === "function") ? null : item);
        }
        out += list ? "]" : "}";
        seen.delete(v);
      }
    };
    put(value);
    return cut(out);
  };
  const show = (value) => {
    if (typeof value === "string") return cut(value);
    if (value instanceof Error) return cut(value.stack ? `${value}\n${value.stack}` : String(value));
    try {
      return value === undefined || typeof value === "function" ? String(value) : json(value);
    } catch (_) {
      return String(value);
    }
  };
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    console[level] = function (...args) {
      try {
        sink.postMessage({ level, text: args.map(show).join(" ") });
      } catch (_) {}
    };
  }
})();
