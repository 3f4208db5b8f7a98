import { useState, type FormEvent } from "react";
import { postJson } from "./service";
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

export function RegisterScreen({
  onShowLogin,
  onRegistered,
}: {
  onShowLogin: () => void;
  /** The address of an account just created, for the sign-in form. */
  onRegistered?: (email: string) => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [sending, setSending] = useState(false);
  // The service refused two passwords that differed: the refusal stands until they match.
  const [refusedMismatch, setRefusedMismatch] = useState(false);

  const changePasswords = (nextPassword: string, nextConfirm: string) => {
    setPassword(nextPassword);
    setConfirm(nextConfirm);
    if (refusedMismatch && nextPassword === nextConfirm) {
      setError("");
      setRefusedMismatch(false);
    }
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError("");
    setSuccess("");
    setRefusedMismatch(false);
    setSending(true);
    try {
      const answer = await postJson("/register.php", {
        email,
        password,
        confirm_password: confirm,
      });
      if (answer.success) {
        setSuccess(messageText(answer.message));
        onRegistered?.(email);
        setEmail("");
        setPassword("");
        setConfirm("");
      } else {
        setError(messageText(answer.message));
        setRefusedMismatch(password !== confirm);
      }
    } catch (err) {
      setError("Erreur de connexion. Vérifiez votre connexion internet.");
      console.error("Erreur d'inscription:", err);
    } finally {
      setSending(false);
    }
  };

  return (
    <AuthBackground>
      <div className="mb-6 flex flex-col items-center text-center">
        <div className="flex h-16 w-16 items-center justify-center rounded-full bg-blue-600 text-3xl">
          👁️
        </div>
        <h1 className="mt-3 text-3xl font-bold">Créer un compte</h1>
        <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-300">
          Brelmora - Inscription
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
              minLength={6}
              className={fieldClass}
              placeholder="••••••••"
              value={password}
              disabled={sending}
              onChange={(e) => changePasswords(e.target.value, confirm)}
            />
          </label>
          <label className="block text-sm font-medium">
            Confirmer le mot de passe
            <input
              type="password"
              required
              {...frenchValidation}
              minLength={6}
              className={fieldClass}
              placeholder="••••••••"
              value={confirm}
              disabled={sending}
              onChange={(e) => changePasswords(password, e.target.value)}
            />
          </label>
          {error && <MessageBox kind="error" text={error} />}
          {success && <MessageBox kind="success" text={success} />}
          <button
            type="submit"
            disabled={sending || !email || !password || !confirm}
            className="flex h-10 w-full items-center justify-center gap-2 rounded-md bg-green-600 text-sm font-medium text-white hover:bg-green-700 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {sending ? (
              <>
                <Spinner />
                Création...
              </>
            ) : (
              "Créer mon compte"
            )}
          </button>
          <button
            type="button"
            onClick={onShowLogin}
            className="w-full text-sm text-blue-700 hover:underline dark:text-blue-400"
          >
            Déjà un compte ? Se connecter
          </button>
        </form>
      </AuthCard>
    </AuthBackground>
  );
}
