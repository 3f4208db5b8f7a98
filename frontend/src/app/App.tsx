/** Placeholder until the page start-up lands. */
export default function App() {
  return null;
}
