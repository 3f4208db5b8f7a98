import { AuthProvider } from "../auth";
import { AppGate } from "./AppGate";

export default function App() {
  return (
    <AuthProvider>
      <AppGate />
    </AuthProvider>
  );
}
