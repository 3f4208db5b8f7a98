"""The system scenarios: the real program driven as a user would, one function per ctest test."""
import json
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from harness import Failure, Skip, check, key_repeat_off, post_json, wait_until

MAIN_TITLE = "Brelmora"
PROMPT_TITLE = "Brelmora - Pause bien-être"
PASSWORD = "secret-42"
# A Wednesday morning, inside the default working days and hours.
WORKDAY_MORNING = "2026-12-16 10:00:00"
COUNTDOWN = re.compile(r"\b(\d{2,3}):(\d{2})\b")

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


# ---------------------------------------------------------------------------------------------
# What a user does, shared by the scenarios


def email_for(desk, who="user"):
    return f"{who}-{desk.name}-{int(time.time() * 1000) % 10**9}@example.org"


def main_window(desk, timeout=30):
    main = desk.window(MAIN_TITLE, timeout)
    return main


def wait_text(window, needle, timeout=20, what=None, neutral=(10, 10)):
    """The page text once it contains `needle` (a text or a regex)."""
    def read():
        text = window.text(neutral)
        found = needle.search(text) if isinstance(needle, re.Pattern) else needle in text
        return text if found else None
    try:
        return wait_until(read, timeout, what or f"the page to show {needle!r}", interval=0.5)
    except Failure:
        raise Failure(f"the page never showed {what or needle!r}; it shows: "
                      f"{window.text()[:600]!r}") from None


def fill_fields(desk, window, values, submit=True):
    """Types `values` into the page's first fields, in Tab order, and submits with Enter."""
    window.focus()
    window.click(10, 10)
    for value in values:
        desk.key("Tab")
        desk.type(value)
    if submit:
        desk.key("Return")


def sign_in(desk, main, email, password=PASSWORD):
    wait_text(main, "Connexion requise pour accéder à l'application", 30)
    fill_fields(desk, main, [email, password])


def skip_tutorial(desk, main):
    wait_text(main, "Étape 1 sur 7", 20, "the tutorial's first step", neutral=None)
    main.click(20, 300)  # the dimmed backdrop beside the card skips the tutorial
    wait_until(lambda: "Étape 1 sur 7" not in main.text(None), 10, "the tutorial to close",
               interval=0.5)


def countdown(text):
    """Seconds shown by the dashboard's countdown (the first MM:SS on the page)."""
    m = COUNTDOWN.search(text)
    check(m, f"no countdown on the page: {text[:400]!r}")
    return int(m.group(1)) * 60 + int(m.group(2))


def signed_in_dashboard(desk, exe, email=None, **kw):
    """A started program with a fresh account signed in, tutorial skipped, on the dashboard."""
    email = email or email_for(desk)
    desk.register(email, PASSWORD)
    kw.setdefault("fake_time", WORKDAY_MORNING)
    program = desk.program(exe, **kw).start()
    main = main_window(desk)
    sign_in(desk, main, email)
    skip_tutorial(desk, main)
    wait_text(main, "Prochain instant bien-être")
    return program, main, email


# ---------------------------------------------------------------------------------------------
# Scenarios


@scenario
def first_start(desk, exe):
    """A new user registers, signs in, skips the tutorial and sees the countdown run."""
    desk.tray_host()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main = main_window(desk)
    check(main.geometry()[2:] == (800, 600), f"main window is {main.geometry()}, not 800 x 600")
    check(main.decorated(), "the main window asks for no decorations")
    text = wait_text(main, "Connexion requise pour accéder à l'application", 30)
    check("Se connecter" in text and "Version 1.0.0" in text, f"sign-in screen: {text!r}")

    # Registration, through the link under the sign-in card.
    email = email_for(desk)
    main.focus()
    main.click(10, 10)
    desk.key("Tab", "Tab", "Tab", "Return")  # e-mail, password, then the registration link
    # The sign-in screen's link reads "Créer un compte" too; wait for the form itself.
    wait_text(main, "Confirmer le mot de passe", what="the registration form")
    fill_fields(desk, main, [email, PASSWORD, PASSWORD])
    text = wait_text(main, "Compte créé avec succès", 15, "the registration's success box")
    check(email not in text, "the registration form kept the address after success")

    # Back to the sign-in screen, which holds the address just registered: only the password
    # is typed.
    main.click(10, 10)
    desk.key("Tab", "Tab", "Tab", "Tab", "Return")  # the three empty fields, then the link back
    signing_in = time.monotonic()
    wait_text(main, "Connexion requise pour accéder à l'application", 30)
    desk.key("Tab", "Tab")  # past the e-mail field, to the password
    desk.type(PASSWORD)
    desk.key("Return")
    skip_tutorial(desk, main)
    text = wait_text(main, "Prochain instant bien-être")
    check(f"Connecté : {email}" in text, f"header without the address: {text[:300]!r}")
    check("Actif" in text and "(30 min)" in text, f"dashboard: {text[:400]!r}")
    check_full_interval(text, since=signing_in)
    first = countdown(text)
    time.sleep(2.5)
    later = countdown(main.text())
    check(later < first, f"the countdown does not run ({first} s, then {later} s)")
    check(program.stored("brelmora-onboarding-" + email) == "skipped",
          "skipping the tutorial stored no 'skipped' flag")
    check(program.running(), "the program ended")


# ---------------------------------------------------------------------------------------------
# The road of one reminder

# Tab stops of the prompt, which opens with no control focused (a click on the prompt's card
# beside its buttons leaves it so): the close box, the four answers, the two snoozes, "Ignorer".
ANSWER_TABS = {"close": 1, "bien": 2, "yeux": 3, "stress": 4, "tete": 5, "snooze5": 6,
               "snooze10": 7, "ignore": 8}
PROMPT_BACKGROUND = (26, 260)  # the card's left padding, beside the answers (the margin around
# the card lets clicks through to the windows below)
# Points of the main window's pages (800 x 600), where a user clicks.
TAB_DASHBOARD = (468, 36)
TAB_SETTINGS = (741, 36)
SETTINGS_SATURDAY = (341, 291)  # "Sam" among the working days
SETTINGS_45_MIN = (678, 547)  # the "45 min" interval preset
DASHBOARD_PAUSE = (744, 148)  # the status card's pause switch
EYES_LATER = (512, 522)  # "⏰ Plus tard" of the eye exercise's introduction in the main window


# A hidden page waits for the countdown's deadline alone and looks at the clock again every
# 30 s, so a clock moved forward while it is hidden is seen within that time.
HIDDEN_EXPIRY_S = 45


def expire(desk, program, seconds=1800, timeout=15):
    """Moves the clock past the countdown's end; returns the prompt window it opens."""
    mark = program.console.mark()
    program.advance(seconds)
    program.console.wait("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt", timeout,
                         since=mark)
    return prompt_window(desk)


def prompt_window(desk):
    prompt = desk.window(PROMPT_TITLE, 15)
    wait_text(prompt, "Comment vous sentez-vous ?", 15, neutral=PROMPT_BACKGROUND)
    return prompt


def answer(desk, prompt, choice):
    prompt.focus()
    prompt.click(*PROMPT_BACKGROUND)
    desk.key(*(["Tab"] * ANSWER_TABS[choice]), "Return")


def dashboard(main, needle, timeout=15):
    return wait_text(main, needle, timeout)


def check_full_interval(text, minutes=30, since=None):
    """The countdown shows a whole interval, less what has run since `since` (the monotonic time
    before the step that restarted it), which a loaded machine makes several seconds."""
    left = countdown(text)
    slack = 5 + (time.monotonic() - since if since is not None else 0)
    check(minutes * 60 - slack <= left <= minutes * 60,
          f"the countdown shows {left} s, not a fresh {minutes}:00")


@scenario
def expiry(desk, exe):
    """The countdown's end opens the frameless prompt at the bottom right and pauses at 00:00."""
    desk.tray_host()
    notifications = desk.notification_server()
    program, main, _ = signed_in_dashboard(desk, exe)
    mark = program.log.mark()
    prompt = expire(desk, program)
    screen = program.log.wait("[Brelmora] Écran: 1920x1080", 10, since=mark)
    place = program.log.wait("[Brelmora] Positionnement fenêtre: (1480, 480) avec dock_height=60",
                             10, since=mark)
    done = program.log.wait("[Brelmora] ✅ Fenêtre prompt créée et positionnée", 10, since=mark)
    check(screen < place < done, "the placement lines are out of order")
    wait_until(lambda: prompt.geometry() == (1480, 480, 420, 520), 5,
               f"the prompt at (1480, 480) 420 x 520 (it is at {prompt.geometry()})")
    check(not prompt.decorated(), "the prompt window asks for decorations")
    check("_NET_WM_STATE_ABOVE" in prompt.wm_state(), f"prompt state {prompt.wm_state()}")
    # Shown without the keyboard; reading its text clicked it, which gives it the keyboard.
    wait_until(lambda: desk.focused() == prompt.id, 5, "the clicked prompt to get the focus")
    text = prompt.text(PROMPT_BACKGROUND)
    for label in ("Je me sens bien", "Yeux fatigués", "Stressé·e", "Tensions corporelles",
                  "⏰ 5 min", "⏰ 10 min", "Ignorer"):
        check(label in text, f"the prompt lacks {label!r}: {text!r}")

    text = dashboard(main, "En pause")
    check(countdown(text) == 0, f"the dashboard does not read 00:00: {text[:400]!r}")
    time.sleep(2)
    check(countdown(main.text()) == 0, "the countdown moved on after its expiry")
    check(program.log.count("Fenêtre prompt créée", since=mark) == 1,
          "the expiry opened the prompt more than once")
    check(not [e for e in notifications.seen if e.get("event") == "notify"],
          "the expiry showed a desktop notification")


def checkins(program, mood=None):
    return [e for e in program.history()
            if e.get("type") == "check-in" and (mood is None or e.get("mood") == mood)]


@scenario
def answer_well_and_snooze(desk, exe):
    """"Je me sens bien" records a check-in and restarts; "⏰ 5 min" snoozes; Escape records nothing."""
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)

    prompt = expire(desk, program)
    answered = time.monotonic()
    answer(desk, prompt, "bien")
    desk.no_window(PROMPT_TITLE)
    wait_until(lambda: checkins(program, "bien"), 10, "a stored 'bien' check-in")
    text = dashboard(main, "Actif")
    check_full_interval(text, since=answered)
    check("Résumé" in text and "Aucune activité aujourd'hui" not in text,
          f"today's panel does not list the check-in: {text[:600]!r}")
    check(len(program.history()) == 1, f"history after one answer: {program.history()}")

    prompt = expire(desk, program)
    mark = program.log.mark()
    answer(desk, prompt, "snooze5")
    desk.no_window(PROMPT_TITLE)
    program.log.wait("[Brelmora] Snooze de 5 minutes", 10, since=mark)
    snoozed = program.stored("ambra-warden-history", predicate=lambda h: any(
        e.get("type") == "wellbeing-snoozed" for e in h))
    entry = next(e for e in snoozed if e.get("type") == "wellbeing-snoozed")
    check(entry.get("snoozeMinutes") == 5, f"snooze entry {entry}")
    text = dashboard(main, "🔄 Mode report actif")
    check("⏱️ REPORTÉ" in text and "(30 min)" in text, f"snoozed dashboard: {text[:500]!r}")
    # The prompt's window wrote that entry: the dashboard hears of it from the engine.
    dashboard(main, "Instant bien-être reporté de 5 min")
    left = countdown(text)
    check(290 <= left <= 300, f"the snooze shows {left} s, not 05:00")

    # The snooze runs out like any countdown; Escape then closes the prompt with no answer.
    prompt = expire(desk, program, 300)
    before = program.history()
    mark = program.log.mark()
    prompt.focus()
    prompt.click(*PROMPT_BACKGROUND)
    desk.key("Escape")
    desk.no_window(PROMPT_TITLE)
    time.sleep(2)
    check(program.history() == before, "Escape changed the history")
    check(program.log.find("Check-in enregistré", since=mark) is None,
          "Escape sent a check-in")
    text = dashboard(main, "En pause")
    check(countdown(text) == 0, f"after Escape the countdown left 00:00: {text[:400]!r}")


@scenario
def answer_eyes(desk, exe):
    """"Yeux fatigués" brings the hidden main window back with the eye exercise, from the prompt."""
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    main.close()
    wait_until(lambda: not main.mapped(), 10, "the main window to hide")
    prompt = expire(desk, program, timeout=HIDDEN_EXPIRY_S)
    mark = program.log.mark()
    answer(desk, prompt, "yeux")
    program.log.wait("[Brelmora] Événement start-eyes-exercise émis vers fenêtre principale", 10,
                     since=mark)
    program.log.wait("[Brelmora] Exercice yeux lancé et fenêtre principale au premier plan", 10,
                     since=mark)
    desk.no_window(PROMPT_TITLE)
    wait_until(main.mapped, 10, "the main window to come back")
    wait_until(main.on_top, 5, "the main window to be on top")
    text = wait_text(main, "Exercice pour les yeux", 15, neutral=None)
    check("Vos yeux semblent fatigués" in text, f"the exercise is not the prompt's: {text[:500]!r}")
    check(not checkins(program), "the eyes answer wrote a check-in")


    # Putting it off records the run's one outcome, with the prompt as its source, and the
    # countdown starts over.
    put_off = time.monotonic()
    main.click(*EYES_LATER)
    history = program.stored("ambra-warden-history", predicate=bool)
    check(len(history) == 1, f"history after the exercise: {history}")
    entry = history[0]
    check((entry.get("type"), entry.get("exerciseKind"), entry.get("source"),
           entry.get("snoozeMinutes")) == ("exercise-snoozed", "eyes", "prompt", 10),
          f"the exercise's entry: {entry}")
    check_full_interval(dashboard(main, "Actif"), since=put_off)


@scenario
def answer_timeout(desk, exe):
    """No answer for 30 s records one "ignore"; the close box does the same at once."""
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    mark = program.log.mark()
    expire(desk, program)
    # The prompt's page starts its 30 s once loaded, which can be during the 200 ms the request
    # waits before it places the window and writes this line.
    opened = program.log.times[program.log.wait("[Brelmora] ✅ Fenêtre prompt créée et positionnée",
                                                5, since=mark)]
    desk.no_window(PROMPT_TITLE, 45)
    waited = time.monotonic() - opened
    check(waited >= 29.8, f"the prompt closed by itself after {waited:.2f} s, not 30 s")
    program.log.wait("[Brelmora] Check-in enregistré: ignore", 5, since=mark)
    wait_until(lambda: checkins(program, "ignore"), 10, "a stored 'ignore' check-in")
    check_full_interval(dashboard(main, "Actif"), since=opened + 30)
    time.sleep(2)
    check(program.log.count("Check-in enregistré", since=mark) == 1,
          "the timeout answered more than once")
    check(len(program.history()) == 1, f"history: {program.history()}")

    prompt = expire(desk, program)
    answer(desk, prompt, "close")
    desk.no_window(PROMPT_TITLE)
    wait_until(lambda: len(checkins(program, "ignore")) == 2, 10, "a second 'ignore' check-in")


SLOW_PAGES_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_pages.js")
SLOW_PAGES_HOLD_S = 8  # how long each slow handler holds the web process (slow_pages.js)


@scenario
def answer_closes_first(desk, exe):
    """Each answer's window is gone while the main page's handler of its event (or the prompt's
    own history write) still holds the web process both pages share; the entries are written."""
    lib = os.environ.get("BRELMORA_HOSTILE_PAGE_LIB")
    if not lib:
        raise Skip("BRELMORA_HOSTILE_PAGE_LIB (the preload library that adds the script) is unset")
    desk.tray_host()
    program, main, _ = signed_in_dashboard(
        desk, exe, env={"LD_PRELOAD": lib, "BRELMORA_TEST_PAGE_SCRIPT": SLOW_PAGES_SCRIPT})
    program.console.wait("[slow] listening", 30)
    # answer, the main page's slow handler, the entry written; the snooze's entry is written by
    # the prompt itself, held as long, so its window must be gone before that hold could end.
    routes = [("bien", "record-checkin", ("check-in", "bien")),
              ("snooze5", "snooze-timer", ("wellbeing-snoozed", None)),
              ("ignore", "record-checkin", ("check-in", "ignore")),
              ("yeux", "start-eyes-exercise", None)]
    for choice, handler, entry in routes:
        prompt = expire(desk, program)
        mark = program.console.mark()
        answered = time.monotonic()
        answer(desk, prompt, choice)
        desk.no_window(PROMPT_TITLE, 30)
        gone = time.monotonic() - answered
        check(program.console.find(f"[slow] end {handler}", since=mark) is None
              and gone < SLOW_PAGES_HOLD_S,
              f"the prompt waited {gone:.1f} s for the web process after {choice!r}")
        program.console.wait(f"[slow] end {handler}", 60, since=mark)
        if entry:
            kind, mood = entry
            wait_until(lambda: any(e.get("type") == kind and e.get("mood") == mood
                                   for e in program.history()), 20,
                       f"the {choice!r} entry to be stored")
    text = wait_text(main, "Exercice pour les yeux", 30, neutral=None)
    check("Vos yeux semblent fatigués" in text, f"the exercise is not the prompt's: {text[:500]!r}")


# ---------------------------------------------------------------------------------------------
# The notification-area icon


def tray_item(host, timeout=30):
    return host.wait_event("registered", timeout)["service"]


def hide_main(main):
    main.close()
    wait_until(lambda: not main.mapped(), 10, "the main window to hide")


def main_and_xembed_icon(desk, timeout=30):
    """The main window and the tray icon that an XEmbed tray holds: both bear the title."""
    def both():
        found = desk.windows(MAIN_TITLE)
        icons = [w for w in found if w.geometry()[2] <= 64]
        mains = [w for w in found if w.geometry()[2] > 64]
        return (mains[0], icons[0]) if len(mains) == 1 and len(icons) == 1 else None
    return wait_until(both, timeout, "the main window and its XEmbed tray icon")


def xembed_icons(desk):
    return [w for w in desk.windows(MAIN_TITLE) if w.geometry()[2] <= 64]


@scenario
def tray_xembed(desk, exe):
    """Without a watcher the icon, its click and its menu go to an XEmbed tray; a late watcher takes them over."""
    desk.xembed_tray()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main, icon = main_and_xembed_icon(desk)
    desk.screenshot("xembed-icon")

    hide_main(main)
    mark = program.log.mark()
    icon.click(8, 8)
    program.log.wait("[Brelmora] 🖱️ Clic gauche sur l'icône du tray", 10, since=mark)
    program.log.wait("[Brelmora] ✅ Fenêtre principale réouverte depuis clic tray", 10, since=mark)
    wait_until(main.mapped, 10, "the icon to bring the main window back")

    # The right button opens the menu; "Tester Prompt" is the second entry.
    mark = program.log.mark()
    icon.click(8, 8, button=3)
    desk.x("xdotool", "mousemove", "1500", "900")
    desk.x("xdotool", "key", "--delay", "80", "Down", "Down", "Return")
    program.log.wait("[Brelmora] Fenêtre prompt ouverte avec succès", 10, since=mark)
    prompt_window(desk)

    host = desk.tray_host()
    service = tray_item(host)
    wait_until(lambda: not xembed_icons(desk), 10, "the XEmbed icon to give way to the item")
    check(program.console.count("no notification area") == 0, "a tray was there all along")
    host.command(f"click Quitter {service}")
    check(program.wait_exit(15) == 0, f"exit code {program.proc.returncode} after Quitter")


def emoji_pixels(path):
    """Pixels of the yellow of the emoji faces (no page colour is that yellow)."""
    out = subprocess.run(["convert", path, "-fx", "r>0.85 && g>0.6 && g<0.9 && b<0.35 ? 1 : 0",
                          "-format", "%[fx:mean*w*h]", "info:"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return int(float(out))


@scenario
def emoji_glyphs(desk, exe):
    """The pages' icons are colour emoji glyphs, not blank boxes: the run-time font is there."""
    host = desk.tray_host()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main_window(desk)
    service = tray_item(host)
    host.command(f"click Tester Prompt {service}")
    prompt = prompt_window(desk)
    time.sleep(1)  # the glyphs come with the page's first paint
    shot = desk.screenshot("prompt-emoji")
    check(shot, "no screenshot")
    x, y, w, h = prompt.geometry()
    crop = shot[:-4] + "-prompt.png"
    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", crop], check=True)
    yellow = emoji_pixels(crop)
    check(yellow > 200, f"the mood icons' faces are not drawn in colour ({yellow} pixels); "
          "is fonts-noto-color-emoji installed?")


@scenario
def no_tray(desk, exe):
    """With no notification area at all, stderr says so once and closing the main window keeps it reachable."""
    # Started under another file name: the windows' class, which the desktop entry names, stays.
    renamed = os.path.join(desk.tmp, "renamed-program")
    shutil.copy(exe, renamed)
    shutil.copy(os.path.join(os.path.dirname(exe), "brelmora-app"), desk.tmp)
    program = desk.program(renamed, fake_time=WORKDAY_MORNING).start()
    main = main_window(desk)
    check(main.prop("WM_CLASS") == '"com.dromvale.brelmora", "Brelmora"', f"WM_CLASS {main.prop('WM_CLASS')}")
    program.console.wait("no notification area:", 15)
    mark = program.log.mark()
    main.close()
    time.sleep(1)
    check(main.mapped(), "closing hid the main window, and nothing could bring it back")
    check(program.running(), "closing the main window ended the program")
    check(program.log.mark() == mark, f"closing logged {program.log.tail(3)}")
    check(program.console.count("no notification area:") == 1, "said more than once")


def prompt_seconds(prompt):
    m = re.search(r"\b(\d+)s\b", prompt.text(PROMPT_BACKGROUND))
    check(m, "the prompt shows no remaining seconds")
    return int(m.group(1))


@scenario
def tray(desk, exe):
    """The icon's menu and click raise the main window, open the prompt and quit."""
    host = desk.tray_host()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main = main_window(desk)
    service = tray_item(host)
    props = host.command(f"props {service}")["properties"]
    check("Brelmora" in json_text(props.get("ToolTip")), f"tooltip {props.get('ToolTip')}")
    check(props.get("Id") == "com.dromvale.brelmora", f"Id {props.get('Id')!r}")
    labels = [i["label"] for i in host.command(f"layout {service}")["items"]
              if i.get("type") != "separator"]
    check(labels == ["Afficher l'app", "Tester Prompt", "Quitter"], f"menu {labels}")

    hide_main(main)
    mark = program.log.mark()
    host.command(f"activate 1900 1070 {service}")
    program.log.wait("[Brelmora] 🖱️ Clic gauche sur l'icône du tray", 10, since=mark)
    program.log.wait("[Brelmora] ✅ Fenêtre principale réouverte depuis clic tray", 10, since=mark)
    wait_until(main.mapped, 10, "the icon to bring the main window back")

    hide_main(main)
    mark = program.log.mark()
    host.command(f"click Afficher l'app {service}")
    program.log.wait("[Brelmora] 🖱️ Clic sur 'Afficher l'app' dans le menu tray", 10, since=mark)
    program.log.wait("[Brelmora] ✅ Fenêtre principale réouverte depuis le tray", 10, since=mark)
    wait_until(main.mapped, 10, "the menu to bring the main window back")

    # "Tester Prompt" opens the prompt, and raises it, unmoved and still counting, when open.
    mark = program.log.mark()
    host.command(f"click Tester Prompt {service}")
    program.log.wait("[Brelmora] Fenêtre prompt ouverte avec succès", 10, since=mark)
    prompt = prompt_window(desk)
    wait_until(lambda: prompt.geometry() == (1480, 480, 420, 520), 5, "the prompt's placement")
    desk.x("xdotool", "windowraise", str(main.id))
    wait_until(lambda: not prompt.on_top(), 5, "the main window to be stacked above the prompt")
    time.sleep(2)
    host.command(f"click Tester Prompt {service}")
    program.log.wait("[Brelmora] Fenêtre prompt ouverte avec succès", 10,
                     since=program.log.find("Fenêtre prompt ouverte", mark) + 1)
    wait_until(prompt.on_top, 5, "the prompt to be raised above the main window")
    check(prompt.mapped(), "the raised prompt is not shown")
    check(prompt.geometry() == (1480, 480, 420, 520), f"the prompt moved to {prompt.geometry()}")
    check(len(desk.windows(PROMPT_TITLE)) == 1, "a second prompt window")
    check(program.log.count("Fenêtre prompt créée", since=mark) == 1,
          "the open prompt was created again")
    seconds = prompt_seconds(prompt)
    check(seconds < 29, f"the prompt's countdown started over ({seconds}s)")

    # "Quitter" ends the program with 0, its icon leaves the bus and its windows go.
    host.command(f"click Quitter {service}")
    check(program.wait_exit(15) == 0, f"exit code {program.proc.returncode} after Quitter")
    host.wait_event("unregistered", 10, match=lambda e: e.get("service") == service)
    desk.no_window(MAIN_TITLE, 5)
    desk.no_window(PROMPT_TITLE, 5)


def json_text(value):
    return json.dumps(value, ensure_ascii=False)


# ---------------------------------------------------------------------------------------------
# The main window's life


@scenario
def close_and_second_start(desk, exe):
    """Closing hides the main window, which keeps counting and listening; a second start raises it."""
    host = desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    service = tray_item(host)
    mark = program.log.mark()
    hide_main(main)
    time.sleep(1)
    check(program.running(), "closing the main window ended the program")
    check(program.log.mark() == mark, f"closing logged {program.log.tail(3)}")
    check(service in host.command("items")["items"], "the icon left with the main window")

    prompt = expire(desk, program, timeout=HIDDEN_EXPIRY_S)  # the hidden page still runs out
    check(not main.mapped(), "the expiry showed the main window")
    answered = time.monotonic()
    answer(desk, prompt, "bien")
    wait_until(lambda: checkins(program, "bien"), 10, "the hidden page to record the check-in")

    mark = program.log.mark()
    second = desk.program(exe, profile=program.profile, fake_time=WORKDAY_MORNING,
                          args=["--ignored", "argument"])
    second._offset = program._offset  # the shared clock file must not go back for the first
    second.start(cwd="/")
    check(second.wait_exit(20) == 0, f"the second start ended with {second.proc.returncode}")
    program.log.wait("[Brelmora] 🚫 Tentative d'ouverture d'une seconde instance détectée", 10,
                     since=mark)
    program.log.wait("[Brelmora] ✅ Fenêtre principale ramenée au premier plan", 10, since=mark)
    wait_until(main.mapped, 10, "the second start to bring the main window back")
    check(len(desk.windows(MAIN_TITLE)) == 1, "the second start showed a window of its own")
    check([e for e in host.seen if e.get("event") == "registered"][1:] == [],
          "the second start put an icon of its own")
    text = dashboard(main, "Actif")
    check_full_interval(text, since=answered)  # restarted by the check-in while hidden
    check("Résumé" in text, f"the check-in is not in today's panel: {text[:500]!r}")


@scenario
def restart(desk, exe):
    """After Quitter and a new start the user is still signed in, with history and settings."""
    host = desk.tray_host()
    program, main, email = signed_in_dashboard(desk, exe)
    service = tray_item(host)
    main.click(*TAB_SETTINGS)
    wait_text(main, "Temps entre les pauses")
    main.click(*SETTINGS_SATURDAY)
    chosen = time.monotonic()
    main.click(*SETTINGS_45_MIN)
    settings = program.stored("brelmora-settings", predicate=lambda v: v.get("interval") == 45
                              and v.get("days") == [1, 2, 3, 4, 5, 6])
    main.click(*TAB_DASHBOARD)
    check_full_interval(dashboard(main, "(45 min)"), 45, since=chosen)
    prompt = expire(desk, program, 45 * 60)
    answer(desk, prompt, "bien")
    wait_until(lambda: checkins(program, "bien"), 10, "the check-in to be stored")
    history = program.history()
    time.sleep(1.5)  # the web view writes its storage to disk in batches

    host.command(f"click Quitter {service}")
    check(program.wait_exit(15) == 0, f"Quitter ended with {program.proc.returncode}")
    again = desk.program(exe, profile=program.profile, fake_time=WORKDAY_MORNING)
    again._offset = program._offset  # the same clock, where the first run left it
    started = time.monotonic()
    again.start()
    main = main_window(desk)
    text = dashboard(main, "Prochain instant bien-être", 30)
    check(f"Connecté : {email}" in text, f"not signed in after the restart: {text[:300]!r}")
    check("Étape 1 sur 7" not in text, "the tutorial came back after the restart")
    check("(45 min)" in text and "Résumé" in text, f"dashboard after the restart: {text[:600]!r}")
    check_full_interval(text, 45, since=started)
    check(again.history() == history, f"history {again.history()} is not {history}")
    check(again.stored("brelmora-settings") == settings, "the settings changed over the restart")
    check(again.stored("brelmora-onboarding-" + email) == "skipped", "the tutorial flag is gone")


# ---------------------------------------------------------------------------------------------
# Faults


# A Wednesday after today: a clock that moves its monotonic time too must start ahead of it.
LATER_WORKDAY_MORNING = "2027-01-06 10:00:00"
UNANSWERED = "Service de comptes injoignable, session conservée: Erreur de connexion au serveur"


def stored_session(program):
    stored = program.local_storage()
    return {k: stored.get(k) for k in ("ambra_warden_token", "ambra_warden_user")}


@scenario
def fault_account_service(desk, exe):
    """With the service gone, the session survives the prompt's own check, the 30-minute check
    and a restart, and reminders go on; a later refusal by the service signs out and brings the
    hidden main window back on its sign-in screen."""
    if not desk.private_service:
        raise Skip("needs a network namespace of its own to stop the account service")
    host = desk.tray_host()
    program, main, email = signed_in_dashboard(desk, exe, fake_time=LATER_WORKDAY_MORNING,
                                               fake_monotonic=True)
    service = tray_item(host)
    session = stored_session(program)
    check(all(session.values()), f"no stored session: {session}")

    desk.stop_account_service()
    # The prompt opens at once; its page's own start-up check gets no answer and keeps all.
    mark = program.console.mark()
    host.command(f"click Tester Prompt {service}")
    prompt = prompt_window(desk)
    program.console.wait(UNANSWERED, 20, since=mark)
    prompt.focus()
    prompt.click(*PROMPT_BACKGROUND)
    desk.key("Escape")
    desk.no_window(PROMPT_TITLE)

    # The main page's 30-minute check, with the window hidden: nothing changes, and the
    # countdown that ran out meanwhile still opens its prompt.
    hide_main(main)
    mark = program.console.mark()
    program.advance(1800)
    program.console.wait(UNANSWERED, HIDDEN_EXPIRY_S, since=mark)
    prompt = prompt_window(desk)
    answer(desk, prompt, "bien")
    wait_until(lambda: checkins(program, "bien"), 10, "the check-in to be stored")
    check(program.console.find("Accès révoqué", since=mark) is None,
          f"the unanswered check revoked the access: {program.console.tail(8)}")
    check(not main.mapped(), "the unanswered check showed the main window")
    check(stored_session(program) == session, "the stored session changed")

    # A start without the service: signed in, on the dashboard.
    host.command(f"click Quitter {service}")
    check(program.wait_exit(15) == 0, "Quitter did not end the program with 0")
    again = desk.program(exe, profile=program.profile, fake_time=LATER_WORKDAY_MORNING,
                         fake_monotonic=True)
    again._offset = program._offset
    mark = 0
    again.start()
    main = main_window(desk)
    text = dashboard(main, "Prochain instant bien-être", 40)
    check(f"Connecté : {email}" in text, f"not signed in after an offline start: {text[:300]!r}")
    again.console.wait(UNANSWERED, 20)
    check(stored_session(again) == session, "the offline start changed the stored session")

    # The service back, and the session ended there by a sign-in elsewhere: the next check
    # signs out, and the hidden main window comes back to say so.
    desk.start_account_service()
    post_json(desk.service_origin + "/login.php", {"email": email, "password": PASSWORD})
    hide_main(main)
    mark = again.console.mark()
    again.advance(1800)
    again.console.wait("Accès révoqué:", HIDDEN_EXPIRY_S, since=mark)
    wait_until(main.mapped, 15, "the main window to come back after the sign-out")
    wait_text(main, "Connexion requise pour accéder à l'application", 20)
    check(stored_session(again) == {"ambra_warden_token": None, "ambra_warden_user": None},
          f"the refused session is still stored: {stored_session(again)}")
    check(again.history(), "the history went with the session")


def resume_at_zero(desk, program, main):
    """Escapes an expired prompt, then resumes the countdown at 00:00 on the dashboard."""
    prompt = expire(desk, program)
    prompt.focus()
    prompt.click(*PROMPT_BACKGROUND)
    desk.key("Escape")
    desk.no_window(PROMPT_TITLE)
    check(countdown(dashboard(main, "En pause")) == 0, "the countdown left 00:00")
    mark = program.console.mark()
    main.click(*DASHBOARD_PAUSE)
    program.console.wait("[AmbraWarden] [TRIGGER] Chrono terminé, ouverture du prompt", 10,
                         since=mark)
    prompt = prompt_window(desk)
    program.console.wait("[AmbraWarden] Notification et fenêtre prompt déclenchées avec succès",
                         10, since=mark)
    check(countdown(dashboard(main, "En pause")) == 0, "the resume did not pause at 00:00")
    return prompt


@scenario
def fault_notification_server(desk, exe):
    """Without a notification server, resuming at 00:00 still opens the prompt."""
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    prompt = resume_at_zero(desk, program, main)
    answered = time.monotonic()
    answer(desk, prompt, "bien")
    desk.no_window(PROMPT_TITLE)
    check_full_interval(dashboard(main, "Actif"), since=answered)
    check(program.running(), "the program ended")


@scenario
def resume_notifies(desk, exe):
    """Resuming at 00:00 on the dashboard shows the desktop notification, then the prompt."""
    desk.tray_host()
    notifications = desk.notification_server()
    program, main, _ = signed_in_dashboard(desk, exe)
    resume_at_zero(desk, program, main)
    shown = notifications.wait_event("notify", 10)
    check((shown["summary"], shown["body"]) ==
          ("Pause bien-être", "Il est temps de faire une pause pour vos yeux !"),
          f"notification {shown}")
    check(shown["app_name"] == "Brelmora", f"app_name {shown['app_name']!r}")
    check(shown["app_icon"] or "image-data" in shown["hints"], f"no icon in {shown}")


@scenario
def fault_tray_host(desk, exe):
    """When the notification area's host comes back, so does the icon with its menu."""
    host = desk.tray_host()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main_window(desk)
    first = tray_item(host)
    host.command("restart")
    again = tray_item(host, 20)
    props = host.command(f"props {again}")["properties"]
    check("Brelmora" in json_text(props.get("ToolTip")), f"tooltip {props.get('ToolTip')}")
    mark = program.log.mark()
    host.command(f"click Tester Prompt {again}")
    program.log.wait("[Brelmora] Fenêtre prompt ouverte avec succès", 10, since=mark)
    prompt_window(desk)
    check(first and program.running(), "the program ended with its host")


def crashed_and_reloaded(desk, exe, run_for=0):
    """A signed-in program with one check-in, whose countdown then ran for `run_for` seconds of
    clock, and whose main web process was killed (at the monotonic time returned third) and
    reloaded."""
    desk.tray_host()
    program, main, email = signed_in_dashboard(desk, exe)
    prompt = expire(desk, program)
    answer(desk, prompt, "bien")
    wait_until(lambda: checkins(program, "bien"), 10, "the check-in to be stored")
    if run_for:
        program.advance(run_for)
    history = program.history()
    victims = program.web_processes()
    check(victims, "no web process found under the program")
    mark = program.console.mark()
    killed = time.monotonic()
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    program.console.wait("web process of the window main crashed; reloading its page", 15,
                         since=mark)
    text = dashboard(main, "Prochain instant bien-être", 30)
    check(f"Connecté : {email}" in text and "Résumé" in text,
          f"the reloaded page lost its session or history: {text[:500]!r}")
    check(program.history() == history, "the history changed with the crash")
    check(program.running(), "the program ended with its web process")
    return program, main, killed


@scenario
def fault_web_process(desk, exe):
    """A killed web process is replaced; the page comes back signed in, with its data, counting
    on to the same deadline."""
    program, main, killed = crashed_and_reloaded(desk, exe, run_for=600)
    program.console.wait("[Timer] ↩️ Compte à rebours repris après rechargement", 10)
    # Ten of the thirty minutes had gone: not a fresh interval, and counting on.
    first = countdown(main.text())
    check(1200 - 90 <= first <= 1200, f"the reloaded countdown shows {first} s, not the "
                                      f"20 minutes left before the crash")
    time.sleep(2.5)
    later = countdown(main.text())
    check(later < first, f"the reloaded countdown does not run ({first} s, then {later} s)")
    prompt = expire(desk, program)  # the reloaded page counts down and opens the prompt again
    check(prompt.mapped(), "no prompt after the reload")


@scenario
def web_process_events_once(desk, exe):
    """After a reload, each answer reaches the main page once: one answer, one check-in."""
    program, main, _ = crashed_and_reloaded(desk, exe)
    mark = program.console.mark()
    answer(desk, expire(desk, program), "bien")
    program.console.wait("[AmbraWarden] Instant bien-être enregistré: bien", 10, since=mark)
    time.sleep(2)
    heard = program.console.count("[AmbraWarden] Instant bien-être enregistré: bien", since=mark)
    check(heard == 1, f"the reloaded page heard one answer {heard} times")
    check(len(checkins(program, "bien")) == 2, f"history: {program.history()}")


@scenario
def prompt_signed_out(desk, exe):
    """With nobody signed in the prompt still opens; answers reach no listener, a snooze is kept."""
    host = desk.tray_host()
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main = main_window(desk)
    wait_text(main, "Connexion requise pour accéder à l'application", 30)
    service = tray_item(host)

    host.command(f"click Tester Prompt {service}")
    answer(desk, prompt_window(desk), "bien")
    desk.no_window(PROMPT_TITLE)
    time.sleep(1.5)
    check(not program.history(), f"a check-in was stored with nobody signed in: "
                                 f"{program.history()}")

    mark = program.log.mark()
    host.command(f"click Tester Prompt {service}")
    answer(desk, prompt_window(desk), "snooze10")
    desk.no_window(PROMPT_TITLE)
    program.log.wait("[Brelmora] Snooze de 10 minutes", 10, since=mark)
    history = program.stored("ambra-warden-history", predicate=bool)
    check([(e.get("type"), e.get("snoozeMinutes")) for e in history] ==
          [("wellbeing-snoozed", 10)], f"history after the snooze: {history}")
    wait_text(main, "Connexion requise pour accéder à l'application")


# ---------------------------------------------------------------------------------------------
# Hostile input and stalled instances

HOSTILE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile_page.js")


@scenario
def hostile_page(desk, exe):
    """A script in the main page sends a request nested 300,000 deep, requests of 2 MB, a lone
    surrogate and 300 listeners: each is refused with its reason and the program stays up."""
    lib = os.environ.get("BRELMORA_HOSTILE_PAGE_LIB")
    if not lib:
        raise Skip("BRELMORA_HOSTILE_PAGE_LIB (the preload library that adds the script) is unset")
    program = desk.program(exe, env={"LD_PRELOAD": lib,
                                     "BRELMORA_TEST_PAGE_SCRIPT": HOSTILE_SCRIPT}).start()
    main = main_window(desk)
    program.console.wait("[hostile] done", 90)
    expected = [
        "[hostile] first: resolved ",
        "[hostile] deep: rejected invalid request: the message is nested deeper than 128 levels",
        "[hostile] huge: rejected invalid request: the message is larger than 1048576 bytes",
        "[hostile] huge-bridge: rejected invalid request: the message is larger than 1048576 "
        "bytes",
        "[hostile] surrogate: rejected invalid request: the message is not valid JSON (",
        "[hostile] listeners: 256 accepted, 45 refused",
        "[hostile] snooze: rejected invalid args `minutes` for command `snooze_prompt`: ",
    ]
    for line in expected:
        check(program.console.find(line) is not None,
              f"no line {line!r} in the console: {program.console.tail(20)}")
    check(program.log.find("Snooze de") is None, "the huge snooze was passed on")
    check(program.running(), "the program ended")
    wait_text(main, "Connexion requise pour accéder à l'application", 20)


STORED_ENTRY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stored_entry.js")


@scenario
def stored_entry_that_throws(desk, exe):
    """Stored entries whose fields are objects with a `toString` that is no function are listed
    as text, on the dashboard and the history page, and stay stored as they were; an uncaught
    error and an unhandled rejection of the page reach the log; the document is French."""
    lib = os.environ.get("BRELMORA_HOSTILE_PAGE_LIB")
    if not lib:
        raise Skip("BRELMORA_HOSTILE_PAGE_LIB (the preload library that adds the script) is unset")
    email = email_for(desk)
    desk.register(email, PASSWORD)
    program = desk.program(exe, env={"LD_PRELOAD": lib,
                                     "BRELMORA_TEST_PAGE_SCRIPT": STORED_ENTRY_SCRIPT}).start()
    main = main_window(desk)
    program.console.wait("[probe] lang=", 30)
    check(program.console.find("[probe] lang=fr") is not None,
          f"the document's language: {program.console.tail(10)}")
    seeded = program.stored("ambra-warden-history")
    sign_in(desk, main, email)
    skip_tutorial(desk, main)
    text = wait_text(main, 'Instant bien-être : {"toString":1}', 20, "the stored entry as text")
    check("Prochain instant bien-être" in text, f"no dashboard: {text[:400]!r}")
    check('Instant bien-être reporté de {"valueOf":1,"toString":1} min' in text,
          f"the snooze entry is not listed: {text[:600]!r}")
    main.click(*TAB_HISTORY)
    text = wait_text(main, "Réinitialiser l'historique", 20, "the history page")
    check('Instant bien-être : {"toString":1}' in text, f"history page: {text[:900]!r}")
    check(program.stored("ambra-warden-history") == seeded, "the stored entries were rewritten")
    program.console.wait("[App] Erreur non interceptée", 10)
    program.console.wait(re.compile(r"\[App\] Promesse rejetée non traitée.*probe-rejection"), 10)
    check(program.running(), "the program ended")


FLOOD_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "flood_page.js")


@scenario
def page_floods(desk, exe):
    """The main page floods the native side: its 50 MiB console text is one bounded line that
    forges none, 36,200 wrong keys write a few lines, and during 42,000 prompt requests in 10 s
    later starts are served at once; every request is answered."""
    lib = os.environ.get("BRELMORA_HOSTILE_PAGE_LIB")
    if not lib:
        raise Skip("BRELMORA_HOSTILE_PAGE_LIB (the preload library that adds the script) is unset")
    program = desk.program(exe, env={"LD_PRELOAD": lib,
                                     "BRELMORA_TEST_PAGE_SCRIPT": FLOOD_SCRIPT}).start()
    main_window(desk)
    # While the prompt requests pour in, later starts are still served by the event loop.
    program.console.wait("[flood] wrong keys sent", 60)
    for _ in range(4):
        started = time.monotonic()
        later = desk.program(exe, profile=program.profile).start()
        check(later.wait_exit(20) == 0, f"a later start ended with {later.proc.returncode}")
        took = time.monotonic() - started
        check(later.console.find("did not take the hand-over") is None and took < 8,
              f"a later start waited {took:.1f} s during the flood")
        time.sleep(1)
    done = program.console.wait("[flood] done", 150)  # every prompt request answered
    done = program.console.lines[done]
    check(done.endswith(" 0 rejected"), f"prompt requests were refused: {done}")
    forged = [line for line in program.console.lines + program.log.lines
              if line.startswith("[Brelmora] ✅ forged")]
    check(not forged, f"a page forged a log line: {forged[:1]}")
    huge = program.console.find("[page main] log: huge\\n[Brelmora] ✅ forged lineyyy")
    check(huge is not None, f"no line for the huge console text: {program.console.tail(5)}")
    longest = max(len(line.encode()) for line in program.console.lines)
    check(longest < 20 * 1024, f"a console line of {longest} bytes was written")
    dropped = program.console.count("page request dropped: the per-run key does not match")
    check(dropped < 100, f"{dropped} lines for the wrong keys")
    # On a slow machine the flood can outlast the prompt's own timeout, which closes it.
    prompts = len(desk.windows(PROMPT_TITLE))
    timed_out = program.log.find("Check-in enregistré: ignore") is not None
    check(prompts == 1 or (prompts == 0 and timed_out), f"{prompts} prompt windows")
    check(program.running(), "the program ended")


@scenario
def stalled_first_instance(desk, exe):
    """With the first instance stopped, later starts never run beside it: each ends with exit
    code 0 and one line after its bounded wait; resumed, the first acts on none of the starts
    that gave up, and raises its window for the next one."""
    host = desk.tray_host()  # with a tray, closing the main window hides it
    program = desk.program(exe).start()
    main = main_window(desk)
    tray_item(host)
    hide_main(main)
    os.killpg(program.proc.pid, signal.SIGSTOP)  # the whole program, its parent included
    try:
        later = [desk.program(exe, profile=program.profile) for _ in range(4)]
        for start in later:
            start.start()
        for start in later:
            check(start.wait_exit(40) == 0, f"a later start ended with {start.proc.returncode}")
            start.console.wait("the running instance did not take the hand-over within 10 s; "
                               "this start ends", 5)
        check(not desk.windows(MAIN_TITLE), "a later start showed a main window of its own")
    finally:
        os.killpg(program.proc.pid, signal.SIGCONT)
    mark = program.log.mark()
    time.sleep(2)
    check(not main.mapped(), "the resumed first instance raised its window for a start that "
                             "had given up")
    check(program.log.find("seconde instance", since=mark) is None,
          f"a start that gave up was acted on: {program.log.tail(3)}")
    again = desk.program(exe, profile=program.profile).start()
    check(again.wait_exit(20) == 0, f"the next start ended with {again.proc.returncode}")
    wait_until(main.mapped, 20, "the next start to bring the main window back")
    # The window can be seen mapped before the log's reader has taken the line written first.
    program.log.wait("Tentative d'ouverture d'une seconde instance", 10, since=mark)
    time.sleep(1)
    check(program.log.count("Tentative d'ouverture d'une seconde instance", since=mark) == 1,
          f"not one hand-over acted on: {program.log.tail(5)}")
    check(len(desk.windows(MAIN_TITLE)) == 1, "more than one main window")
    check(program.running(), "the first instance ended")


@scenario
def second_start_without_display(desk, exe):
    """A second start from where no display is reachable hands over all the same."""
    host = desk.tray_host()  # with a tray, closing the main window hides it
    program = desk.program(exe).start()
    main = main_window(desk)
    tray_item(host)
    hide_main(main)
    mark = program.log.mark()
    second = desk.program(exe, profile=program.profile,
                          env={"DISPLAY": None, "WAYLAND_DISPLAY": None}).start()
    check(second.wait_exit(20) == 0, f"the second start ended with {second.proc.returncode}: "
                                     f"{second.console.tail(5)}")
    program.log.wait("[Brelmora] ✅ Fenêtre principale ramenée au premier plan", 10, since=mark)
    wait_until(main.mapped, 10, "the second start to bring the main window back")



def mount_tmpfs(desk, path, options):
    """Mounts a tmpfs on `path` for the rest of the scenario; Skip where that is impossible."""
    if os.geteuid() != 0:
        raise Skip("needs root to mount a file system of its own")
    os.makedirs(path, exist_ok=True)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise Skip(f"cannot mount a tmpfs here: {done.stderr.strip()}")
    desk.on_close(lambda: subprocess.run(["umount", "-l", path], capture_output=True))


@scenario
def read_only_home(desk, exe):
    """With the data folder on a read-only file system the start ends with 101, and the user
    sees the message of its standard-error report in a dialog."""
    profile = desk.new_profile()
    mount_tmpfs(desk, profile["XDG_DATA_HOME"], "size=1m,ro")
    program = desk.program(exe, profile=profile).start()
    dialog = desk.window(MAIN_TITLE, 30)
    line = program.console.wait(re.compile(r"cannot create the folder .*Read-only file system"), 10)
    message = program.console.lines[line]
    check(program.running(), "the program ended before its dialog was closed")
    text = dialog.text(None)  # the message is selected, ready to be copied
    check(message in text, f"the dialog says {text!r}, not {message!r}")
    dialog.focus()
    desk.key("Escape")
    check(program.wait_exit(20) == 101, f"the start ended with {program.proc.returncode}")


STORAGE_FULL = "Espace disque plein : votre historique n'est plus enregistré"


def fill_up(folder):
    """Writes a file into `folder` until its file system has no room left; returns its path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for size in (1 << 20, 4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
    finally:
        os.close(fd)
    return path


@scenario
def full_disk(desk, exe):
    """On a full disk a check-in is not lost unseen: the main page says the history is no longer
    stored, and stops saying so once there is room again."""
    profile = desk.new_profile()
    mount_tmpfs(desk, profile["XDG_DATA_HOME"], "size=24m,mode=0700")
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe, profile=profile)
    check(STORAGE_FULL not in main.text(), "the banner shows with room on the disk")
    filler = fill_up(profile["XDG_DATA_HOME"])
    answer(desk, expire(desk, program), "bien")
    text = wait_text(main, STORAGE_FULL, 20, "the full-disk banner")
    check("Prochain instant bien-être" in text, f"the dashboard went: {text[:300]!r}")
    desk.screenshot("full-disk")
    os.unlink(filler)
    wait_until(lambda: STORAGE_FULL not in main.text(), 60, "the banner to go with room back",
               interval=2)
    check(program.running(), "the program ended")


# ---------------------------------------------------------------------------------------------
# Dialogs: they fit the window, scroll inside themselves and keep the keyboard

# The main window at its default size, and a small one that a user may drag it down to.
WINDOW_SIZES = ((800, 600), (400, 300))
TAB_HISTORY = (560, 36)
HISTORY_RESET = (690, 137)  # "Réinitialiser l'historique" at the history page's top right


WHITE_RUN = re.compile(rb"\xff{3,}")
BRIGHT = re.compile(rb"[\xd8-\xff]")  # a channel above 215: not under a backdrop


def white_span(row):
    """First and last pure white pixel of a row of RGB bytes, or None."""
    first = last = None
    for m in WHITE_RUN.finditer(row):
        start = -(-m.start() // 3) * 3  # the first pixel that starts inside the run
        if start + 3 <= m.end():
            first = start // 3 if first is None else first
            last = (m.end() - 3) // 3
    return None if first is None else (first, last)


def dialog_box(width, height, data):
    """The open dialog's panel, (left, top, right, bottom), from what the window shows, and the
    number of rows with bright pixels outside it. A dialog's backdrop dims everything but its
    panel, so the panel is where the pure white pixels are, and nothing else may stay bright."""
    rows = [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    spans = [(y, white_span(row)) for y, row in enumerate(rows)]
    spans = [(y, span) for y, span in spans if span]
    check(spans, "no dialog panel on the window")
    top, bottom = spans[0][0], spans[-1][0]
    left = min(span[0] for _, span in spans)
    right = max(span[1] for _, span in spans)
    bright = 0
    for y, row in enumerate(rows):
        if top - 3 <= y <= bottom + 3:
            outside = row[:3 * max(0, left - 3)] + b"|" + row[3 * (right + 4):]
        else:
            outside = row
        bright += BRIGHT.search(outside) is not None
    return (left, top, right, bottom), bright


def white_pixels(width, height, data):
    return sum(len(m.group()) // 3 for m in WHITE_RUN.finditer(data))


def check_dialog_fits(desk, window, what, frames=1):
    """The dialog's panel lies inside the window, with its margin, and nothing of it sticks out;
    `frames` pictures a little apart catch what moves (the completed screens' bouncing disc)."""
    for frame in range(frames):
        if frame:
            time.sleep(0.35)
        width, height, data = window.pixels()
        (left, top, right, bottom), bright = dialog_box(width, height, data)
        inside = left >= 8 and top >= 8 and right <= width - 9 and bottom <= height - 9
        if not inside or bright:
            desk.screenshot("dialog-" + re.sub(r"\W+", "-", what))
        check(inside, f"{what} at {width} x {height}: the dialog spans ({left}, {top}) to "
                      f"({right}, {bottom}), not inside the window")
        check(not bright, f"{what} at {width} x {height}: bright pixels on {bright} rows outside "
                          f"the dialog's panel (something sticks out of it)")
    return left, top, right, bottom


def check_fits_at_every_size(desk, window, what, frames=1, whole=False):
    """Checks at the window's present size first, so that it needs one resize; the window is
    left at the last size checked. With `whole`, the dialog shows all of itself at the default
    size: its counter and buttons with no scrolling."""
    current = tuple(window.geometry()[2:])
    for size in sorted(WINDOW_SIZES, key=lambda size: size != current):
        if size != current:
            window.resize(*size)
        box = check_dialog_fits(desk, window, what, frames)
        if whole and size == WINDOW_SIZES[0]:
            # A dialog taller than the window stands at its full height, 16 px from the top,
            # and scrolls; a shorter one is centred below that.
            shot = desk.screenshot("whole-" + re.sub(r"\W+", "-", what))
            check(box[1] > 18, f"{what} at {size[0]} x {size[1]} is taller than the window: it "
                               f"spans ({box[0]}, {box[1]}) to ({box[2]}, {box[3]}) and scrolls "
                               f"(see {shot})")


def region(picture, box, inside):
    """The pixels of `picture` inside `box` (or outside it), for comparing two pictures."""
    width, height, data = picture
    # The white padding found as the panel's box may stop short of its edge, where scrolled
    # content meets the panel's rounded clip.
    left, top = max(0, box[0] - 4), max(0, box[1] - 4)
    right, bottom = min(width - 1, box[2] + 4), min(height - 1, box[3] + 4)
    out = bytearray()
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        if top <= y <= bottom:
            part = row[3 * left:3 * (right + 1)]
            out += part if inside else row[:3 * left] + row[3 * (right + 1):]
        elif not inside:
            out += row
    return bytes(out)


def differs(a, b):
    """Whether two pictures' bytes differ by more than the engine's repaint blending (a repaint
    of the dimmed page beside a scrolled panel may round its colours a unit differently)."""
    return any(abs(x - y) > 8 for x, y in zip(a, b))


def wheel(desk, window, x, y, clicks=3):
    desk.x("xdotool", "mousemove", "--window", str(window.id), str(x), str(y))
    for _ in range(clicks):
        desk.x("xdotool", "click", "5")
    desk.settle()
    time.sleep(0.5)


def check_scrolls_inside(desk, window, what):
    """At the small size the dialog is taller than the window: the wheel over it moves its
    content and nothing behind it, and the wheel over the backdrop moves nothing at all."""
    window.resize(*WINDOW_SIZES[1])
    box = check_dialog_fits(desk, window, what)
    before = window.pixels()
    wheel(desk, window, 3, (box[1] + box[3]) // 2)
    # (The panel's own scroll bar may show up meanwhile; only what lies behind it counts.)
    check(not differs(region(window.pixels(), box, False), region(before, box, False)),
          f"{what}: the wheel over the backdrop moved the page")
    wheel(desk, window, (box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    after = window.pixels()
    check(differs(region(after, box, True), region(before, box, True)),
          f"{what}: the wheel over the dialog did not scroll it")
    check(not differs(region(after, box, False), region(before, box, False)),
          f"{what}: the wheel over the dialog scrolled the page behind it")
    window.resize(*WINDOW_SIZES[0])


def wait_dialog(window, needle, timeout=20):
    return wait_text(window, needle, timeout, neutral=None)


@scenario
def dialogs_keyboard(desk, exe):
    """Sign-in takes typing at once; the tutorial's and the reset dialog's boxes fit the window,
    Tab stays inside them and the focus comes back where it was when one closes."""
    email = email_for(desk)
    desk.register(email, PASSWORD)
    program = desk.program(exe, fake_time=WORKDAY_MORNING).start()
    main = main_window(desk)
    # Reading the page's text would click it; wait for the sign-in card's white instead, then
    # type without a click first: the e-mail field has the focus.
    wait_until(lambda: white_pixels(*main.pixels()) > 50_000, 30, "the sign-in card")
    main.focus()

    def typed_into_field():
        # The first keys can reach the web view before it has taken the window's focus; typing
        # again replaces the field's selected text. Without a focused field Ctrl+A selects the
        # page, whose text is not the address.
        desk.type(email)
        desk.key("ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return desk.clipboard() == email
    wait_until(typed_into_field, 15, "the focused e-mail field to take the address", interval=0)
    desk.key("Tab")
    desk.type(PASSWORD)
    desk.key("Return")

    # The tutorial opens with its "Suivant →" focused; Tab walks its three buttons and stays.
    wait_dialog(main, "Étape 1 sur 7")
    desk.key("Tab", "Tab", "Tab", "Return")
    wait_dialog(main, "Étape 2 sur 7")
    for step in range(2, 8):
        wait_dialog(main, f"Étape {step} sur 7")
        time.sleep(0.4)  # the step's ring comes 200 ms after the step
        check_fits_at_every_size(desk, main, f"tutorial step {step}")
        desk.key("Return")
    wait_until(lambda: program.local_storage().get("brelmora-onboarding-" + email)
               == "completed", 10, "the tutorial's 'completed' flag")

    # The history's reset dialog: opened from its button, closed with Escape, the focus is back
    # on the button, so Return opens it again.
    main.resize(*WINDOW_SIZES[0])
    main.click(*TAB_HISTORY)
    wait_text(main, "Réinitialiser l'historique")
    main.click(*HISTORY_RESET)
    wait_dialog(main, "Annuler")
    check_fits_at_every_size(desk, main, "the reset dialog")
    desk.key("Tab", "Tab", "Tab")
    desk.key("Escape")
    wait_until(lambda: "Annuler" not in main.text(None), 10, "the reset dialog to close",
               interval=0.5)
    desk.key("Return")
    wait_dialog(main, "Annuler")
    # Shift+Tab from "Annuler", the first control, wraps to "Réinitialiser", the last: Return
    # there closes the dialog (on the date field behind it, the dialog would stay).
    desk.key("shift+Tab")
    desk.key("Return")
    wait_until(lambda: "Annuler" not in main.text(None), 10,
               "Shift+Tab and Return to press the dialog's last control", interval=0.5)
    check(program.running(), "the program ended")


def exercise_from_prompt(desk, exe, answer_id):
    """A signed-in main window with the exercise of one prompt answer open."""
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    answer(desk, expire(desk, program), answer_id)
    return program, main


def check_one_completed_run(program):
    history = program.stored("ambra-warden-history", predicate=bool)
    check([e.get("type") for e in history] == ["exercise-completed"],
          f"the run's entries: {history}")


@scenario
def mobility_dialogs_fit(desk, exe):
    """Every phase of the mobility exercise fits the window; a taller one scrolls inside itself
    and the page behind stays still."""
    program, main = exercise_from_prompt(desk, exe, "tete")
    wait_dialog(main, "Exercice pour soulager les tensions")
    check_fits_at_every_size(desk, main, "mobility intro", whole=True)
    check_scrolls_inside(desk, main, "mobility intro")  # a screen that holds still
    desk.key("Return")  # "🚀 Commencer maintenant" has the focus
    wait_dialog(main, "Préparez-vous à commencer les mouvements")
    check_fits_at_every_size(desk, main, "mobility preparation", whole=True)
    wait_dialog(main, "Étape 1 – Détente cervicale")
    check_fits_at_every_size(desk, main, "mobility step 1", whole=True)
    desk.key("Return")  # "Étape suivante →"
    wait_dialog(main, "Étape 2 – Éveil corporel assis")
    check_fits_at_every_size(desk, main, "mobility step 2", whole=True)
    desk.key("Return")
    wait_dialog(main, "Étape 3 – Ouverture posturale")
    check_fits_at_every_size(desk, main, "mobility step 3", whole=True)
    desk.key("Return")  # "Terminer ✓"
    wait_dialog(main, "Exercice terminé ! ✅")
    check_fits_at_every_size(desk, main, "mobility completed", frames=3, whole=True)
    desk.key("Return")  # "Terminer"
    check_one_completed_run(program)


@scenario
def breathing_dialogs_fit(desk, exe):
    """Every phase of the breathing exercise fits the window."""
    program, main = exercise_from_prompt(desk, exe, "stress")
    wait_dialog(main, "Je respire")
    check_fits_at_every_size(desk, main, "breathing intro", whole=True)
    desk.key("Return")
    wait_dialog(main, re.compile("Inspire|Expire"))
    check_fits_at_every_size(desk, main, "breathing", whole=True)
    program.advance(125)
    wait_dialog(main, "Exercice terminé 🌿")
    check_fits_at_every_size(desk, main, "breathing completed", frames=3, whole=True)
    desk.key("Return")
    check_one_completed_run(program)


@scenario
def eyes_dialogs_fit(desk, exe):
    """Every phase of the eye exercise fits the window."""
    program, main = exercise_from_prompt(desk, exe, "yeux")
    wait_dialog(main, "Exercice pour les yeux")
    check_fits_at_every_size(desk, main, "eyes intro", whole=True)
    desk.key("Return")
    wait_dialog(main, "Étape 1 – Regard lointain")
    check_fits_at_every_size(desk, main, "eyes step 1", whole=True)
    program.advance(65)
    wait_dialog(main, "Commencer les mouvements")
    check_fits_at_every_size(desk, main, "eyes step 2 instructions", whole=True)
    desk.key("Return")
    wait_dialog(main, "Exercice terminé")
    check_fits_at_every_size(desk, main, "eyes step 2 movements", whole=True)
    desk.key("Return")
    wait_dialog(main, "Bravo !")
    check_fits_at_every_size(desk, main, "eyes completed", frames=3, whole=True)
    desk.key("Return")
    check_one_completed_run(program)


def typing_across_prompt(desk, exe, manager):
    """Keys typed into another program while the prompt opens all reach that program: the
    prompt comes up above it without the keyboard, so it answers nothing; a click on it gives it
    the keyboard."""
    desk.window_manager(manager)
    desk.tray_host()
    program, main, _ = signed_in_dashboard(desk, exe)
    before = program.history()
    key_repeat_off(desk.env["DISPLAY"])  # every key typed once, however busy the machine
    editor = desk.typing_window("Éditeur de test")
    field = desk.window("Éditeur de test")
    field.click(100, 60)
    editor.wait_event("focus", 10, match=lambda e: e["in"])

    chunk = "le chat dort "  # the spaces would press a focused answer
    typed, stop = [], threading.Event()
    texts = []

    def type_on():
        while not stop.is_set():
            desk.x("xdotool", "type", "--delay", "30", chunk, timeout=60)
            typed.append(chunk)
    typist = threading.Thread(target=type_on, daemon=True)
    typist.start()
    try:
        wait_until(lambda: len(typed) >= 2, 30, "the first keys to be typed")
        mark = program.console.mark()
        program.advance(1800)
        program.console.wait("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt", 60, since=mark)
        prompt = desk.window(PROMPT_TITLE, 20)
        x, y, _, _ = prompt.geometry()
        wait_until(lambda: (desk.screen_pixel(x + PROMPT_BACKGROUND[0], y + PROMPT_BACKGROUND[1])
                            or (0, 0, 0))[0] >= 240, 20, "the prompt's card to be drawn")
        shown = len(typed)
        wait_until(lambda: len(typed) >= shown + 4, 60, "keys typed while the prompt is up")
    finally:
        stop.set()
        typist.join(60)
    desk.settle()
    expected = "".join(typed)
    try:
        final = wait_until(lambda: [e["text"] for e in editor.seen if e.get("event") == "text"
                                    and e["text"] == expected], 10, "every key in the editor")
    except Failure:
        texts = [e["text"] for e in editor.seen if e.get("event") == "text"]
        raise Failure(f"the editor holds {texts[-1] if texts else ''!r}, "
                      f"not the {len(expected)} characters typed") from None
    check(final, "the editor lost keys")
    check(not [e for e in editor.seen if e.get("event") == "focus" and not e["in"]],
          "the editor lost the keyboard while the prompt opened")
    check(desk.windows(PROMPT_TITLE), "the prompt closed: a key answered it")
    time.sleep(1)
    check(program.history() == before, f"the history changed: {program.history()}")

    # The prompt takes the keyboard once the user clicks it.
    prompt.click(*PROMPT_BACKGROUND)
    editor.wait_event("focus", 10, match=lambda e: not e["in"])
    wait_until(lambda: desk.focused() == prompt.id, 5, "the prompt to take the keyboard")


@scenario
def typing_across_prompt_openbox(desk, exe):
    typing_across_prompt(desk, exe, "openbox")


@scenario
def typing_across_prompt_xfwm4(desk, exe):
    typing_across_prompt(desk, exe, "xfwm4")


@scenario
def eyes_chime(desk, exe):
    """The end of the eye exercise's first step plays its chime to the end in the web view."""
    program, main = exercise_from_prompt(desk, exe, "yeux")
    wait_dialog(main, "Exercice pour les yeux")
    desk.key("Return")
    wait_dialog(main, "Étape 1 – Regard lointain")
    mark = program.console.mark()
    program.advance(65)
    wait_dialog(main, "Commencer les mouvements")
    try:
        program.console.wait(re.compile(r"\[Son\] (Son joué|Lecture impossible)"), 20,
                             since=mark)
    except Failure:
        raise Failure(f"the chime never ended: {program.console.tail(8)}") from None
    check(program.console.find("[Son] Son joué: /notification.mp3", since=mark) is not None,
          f"the chime did not play: {program.console.tail(8)}")


@scenario
def close_at_first_map(desk, exe):
    """A close sent as soon as the main window first maps is carried out; the program stays."""
    # The close may come before the tray icon is up, so main is minimised rather than hidden:
    # a window manager carries that out too (it unmaps an iconified window).
    desk.window_manager()
    desk.tray_host()
    for start in range(5):
        program = desk.program(exe).start()
        main = main_window(desk)
        main.close()
        wait_until(lambda: not main.mapped(), 10, f"the main window to go (start {start + 1})")
        time.sleep(0.5)
        check(program.running(), "the close ended the program")
        check(not main.mapped(), "the main window came back by itself")
        program.kill()


@scenario
def fault_web_process_loop(desk, exe):
    """A web process that keeps dying is restarted ever later, then the main window, hidden
    before the last end, comes back with a notice offering a reload, and a notification says
    the same."""
    host = desk.tray_host()  # with a tray, closing the main window hides it
    notifications = desk.notification_server()
    program = desk.program(exe).start()
    main = main_window(desk)
    tray_item(host)
    killed = []
    for round in range(5):
        # Killed only once it shows the page: one killed before it has told WebKit its pid
        # takes the program's process down inside WebKit's process launcher.
        fresh = wait_until(lambda: [p for p in program.web_processes() if p not in killed] or None,
                           30, "a new web process")
        wait_text(main, "Connexion requise pour accéder à l'application", 40)
        if round == 4:
            hide_main(main)
        mark = program.console.mark()
        for pid in fresh:
            os.kill(pid, signal.SIGKILL)
        killed += fresh
        program.console.wait("web process of the window main crashed", 15, since=mark)
        desk.replace_clipboard("-")  # the page's text is read afresh
    program.console.wait("crashed too often; its page stays down", 5, since=mark)
    wait_until(main.mapped, 10, "the hidden main window to come back with the notice")
    shown = notifications.wait_event("notify", 10)
    check((shown["summary"], shown["body"]) ==
          ("Brelmora", "L'affichage de Brelmora s'est arrêté plusieurs fois."),
          f"notification {shown}")
    time.sleep(1.5)
    check(program.running(), "the program ended with its web process")
    check(not [p for p in program.web_processes() if p not in killed],
          "the page was restarted after the notice")
    desk.screenshot("crash-notice")
    main.focus()
    desk.key("Return")  # the notice's reload button has the focus
    wait_text(main, "Connexion requise pour accéder à l'application", 40)
    check(program.running(), "the program ended after the reload")


@scenario
def fault_web_process_early(desk, exe):
    """Each new web process is killed 5, 25, 200 and 500 ms after it appears, some before they
    have told the web engine their pid: the program comes back each time, and in the end one
    program runs and shows its main window."""
    program = desk.program(exe).start()
    killed = []
    for delay in (0.005, 0.025, 0.2, 0.5):
        fresh = wait_until(lambda: [p for p in program.web_processes() if p not in killed] or None,
                           60, "a new web process", interval=0.001)
        time.sleep(delay)
        for pid in fresh:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        killed += fresh
    # The process that runs on is the one whose web process lives.
    wait_until(lambda: [p for p in program.web_processes() if p not in killed] or None, 90,
               "a web process that was left alone")
    main = main_window(desk, 60)
    wait_text(main, "Connexion requise pour accéder à l'application", 60)
    check(program.running(), f"the program ended with {program.proc.returncode}: "
                             f"{program.console.tail(5)}")
    wait_until(lambda: len(program.program_processes()) == 1, 20,
               "one process of the program beside its parent")
    check(len(desk.windows(MAIN_TITLE)) == 1, "more than one main window")


@scenario
def drop_file(desk, exe):
    """A file dropped onto the main window is not opened in its place: the page stays, counting."""
    program, main, email = signed_in_dashboard(desk, exe)
    dropped = os.path.join(desk.tmp, "dropped.html")
    with open(dropped, "w") as f:
        f.write("<!doctype html><title>dropped</title><p>FICHIER DÉPOSÉ</p>")
    x, y, width, height = main.geometry()
    desk.drop_file(dropped, x + width // 2, y + height // 2)
    time.sleep(1)
    text = dashboard(main, "Prochain instant bien-être")
    check("FICHIER DÉPOSÉ" not in text, "the dropped file replaced the page")
    check(f"Connecté : {email}" in text, f"the page lost its session: {text[:400]!r}")
    check(program.running(), "the program ended")
