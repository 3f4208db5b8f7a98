import { useState, type FormEvent } from "react";
import { HistoryResetOffer } from "../history";
import { useAuth } from "./AuthProvider";
import {
  AuthBackground,
  AuthCard,
  EMAIL_PLACEHOLDER,
  MessageBox,
  Spinner,
  fieldClass,
  frenchValidation,
  messageText,
} from "./parts";
import { STORAGE_FULL_MESSAGE } from "./service";

export function LoginScreen({
  onShowRegister,
  initialEmail = "",
}: {
  onShowRegister: () => void;
  initialEmail?: string;
}) {
  const { login } = useAuth();
  const [email, setEmail] = useState(initialEmail);
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [freed, setFreed] = useState(false);
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError("");
    setFreed(false);
    setSending(true);
    try {
      const result = await login(email, password);
      if (!result.success) setError(messageText(result.message));
    } catch (err) {
      setError("Une erreur inattendue s'est produite");
      console.error("Erreur de connexion:", err);
    } finally {
      setSending(false);
    }
  };

  return (
    <AuthBackground>
      <div className="mb-6 text-center">
        <h1 className="text-3xl font-bold">Brelmora</h1>
        <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-300">
          Connexion requise pour accéder à l'application
        </p>
      </div>
      <AuthCard>
        <form onSubmit={submit} className="space-y-4">
          <label className="block text-sm font-medium">
            Adresse email
            <input
              type="email"
              required
              {...frenchValidation}
              autoFocus={initialEmail === ""}
              className={fieldClass}
              placeholder={EMAIL_PLACEHOLDER}
              value={email}
              disabled={sending}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          <label className="block text-sm font-medium">
            Mot de passe
            <input
              type="password"
              required
              {...frenchValidation}
              autoFocus={initialEmail !== ""}
              className={fieldClass}
              placeholder="••••••••"
              value={password}
              disabled={sending}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          {error && <MessageBox kind="error" text={error} />}
          {error === STORAGE_FULL_MESSAGE && (
            // The history is what fills the storage; its reset must not need the session
            // that cannot be stored.
            <HistoryResetOffer
              onReset={() => {
                setError("");
                setFreed(true);
              }}
            />
          )}
          {freed && (
            <MessageBox
              kind="success"
              text="Historique effacé : vous pouvez vous connecter."
            />
          )}
          <button
            type="submit"
            disabled={sending || !email || !password}
            className="flex h-10 w-full items-center justify-center gap-2 rounded-md bg-blue-600 text-sm font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:bg-zinc-400"
          >
            {sending ? (
              <>
                <Spinner />
                Connexion...
              </>
            ) : (
              "Se connecter"
            )}
          </button>
          <button
            type="button"
            onClick={onShowRegister}
            className="w-full text-sm text-green-700 hover:underline dark:text-green-400"
          >
            Pas encore de compte ? Créer un compte
          </button>
        </form>
      </AuthCard>
      <p className="mt-4 text-center text-xs text-zinc-500">Version 1.0.0</p>
    </AuthBackground>
  );
}
