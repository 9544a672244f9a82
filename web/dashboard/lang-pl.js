"use strict";
// Interface texts in Polish, keyed by the English text. A plural entry is keyed
// by the singular and the plural joined by "|".
// Terms: master = "master", replica = "replika", agent = "agent" (pl. "agenty"),
// tunnel = "tunel", console = "konsola"; on the console page source = "źródło",
// copy = "kopia".
var QV_DICT = window.QV_DICT || {};
QV_DICT.pl = {
  // ---- times, language ------------------------------------------------------
  "never": "nigdy",
  "just now": "przed chwilą",
  "{n} s ago": "{n} s temu",
  "{n} min ago": "{n} min temu",
  "{n} h ago": "{n} godz. temu",
  "Language": "Język",

  // ---- dashboard shell: header, tabs, footer ----------------------------------
  "Skip to content": "Przejdź do treści",
  "Set up replication": "Skonfiguruj replikację",
  "Messages": "Komunikaty",
  "Switch color theme": "Zmień motyw kolorystyczny",
  "Connecting to the agent": "Łączenie z agentem",
  "Views": "Widoki",
  "Overview": "Przegląd",
  "Activity": "Aktywność",
  "Files": "Pliki",
  "Roles": "Role",
  "Network": "Sieć",
  "Advisor": "Porady",
  "History": "Historia",
  "Settings": "Ustawienia",
  "Breadcrumb": "Ścieżka nawigacji",
  "All pairs": "Wszystkie pary",
  "Manual": "Podręcznik",
  "What's new": "Co nowego",
  "Console": "Konsola",
  "not replicating": "bez replikacji",
  "master": "master",
  "replica": "replika",
  "{name}, {role}{os}, MariaDB {mdb}, agent {ver} up {up}": "{name}, {role}{os}, MariaDB {mdb}, agent {ver}, czas pracy {up}",
  "Cannot reach the Quorvantis agent: {err}": "Brak połączenia z agentem Quorvantis: {err}",
  "empty answer": "pusta odpowiedź",
  "{product} by {publisher}": "{product} firmy {publisher}",
  "{node} · agent {version}": "{node} · agent {version}",

  // ---- overview: summary, pair cards, topology --------------------------------
  "Replication pairs": "Pary replikacyjne",
  "Replication topology": "Topologia replikacji",
  "Arrows show replication from master to replica; click one to open that pair. The bottom row lists agents paired only to watch.":
    "Strzałki pokazują replikację od mastera do repliki; kliknij strzałkę, aby otworzyć tę parę. W dolnym rzędzie są agenty sparowane tylko do obserwacji.",
  "Reading the network": "Odczytywanie sieci",
  "Cannot reach the agent: {err}": "Brak połączenia z agentem: {err}",
  "Could not ask: {list}": "Nie udało się odpytać: {list}",
  "No replication yet.": "Nie ma jeszcze replikacji.",
  "Use Set up replication to start.": "Aby zacząć, użyj przycisku „Skonfiguruj replikację”.",
  "{n} agent is paired.|{n} agents are paired.": {
    one: "{n} agent jest sparowany.", few: "{n} agenty są sparowane.",
    many: "{n} agentów jest sparowanych.", other: "{n} agentów jest sparowanych.",
  },
  "{n} pair|{n} pairs": { one: "{n} para", few: "{n} pary", many: "{n} par", other: "{n} par" },
  "on {n} node|on {n} nodes": { one: "na {n} węźle", few: "na {n} węzłach", many: "na {n} węzłach", other: "na {n} węzłach" },
  "{ok} working,": "{ok} bez zastrzeżeń,",
  "{n} needs attention.|{n} need attention.": {
    one: "{n} wymaga uwagi.", few: "{n} wymagają uwagi.", many: "{n} wymaga uwagi.", other: "{n} wymaga uwagi.",
  },
  "all working.": "wszystkie działają.",
  "OK": "OK",
  "Needs attention": "Wymaga uwagi",
  "Not working": "Nie działa",
  "No contact": "Brak kontaktu",
  "replicates to": "replikuje do",
  "Behind": "Zaległość",
  "Delay": "Opóźnienie",
  "Tunnel": "Tunel",
  "trx": "trx",
  "s": "s",
  "under a second": "poniżej sekundy",
  "written in 24 h": "zapisanych w ciągu 24 h",
  "{n} transaction|{n} transactions": {
    one: "{n} transakcja", few: "{n} transakcje", many: "{n} transakcji", other: "{n} transakcji",
  },
  "busiest {when}": "szczyt o {when}",
  "most changes in {db}": "najwięcej zmian w {db}",
  "No writes in the last 24 h": "Brak zapisów w ostatnich 24 h",
  "{n} open problem|{n} open problems": {
    one: "{n} otwarty problem", few: "{n} otwarte problemy", many: "{n} otwartych problemów", other: "{n} otwartych problemów",
  },
  "This node takes part": "Ten węzeł uczestniczy",
  "Reported by {name}": "Zgłoszone przez {name}",
  "{m} to {r}: {state}, {verdict}": "Z {m} do {r}: {state}, {verdict}",
  "{m} to {r}: {verdict}": "Z {m} do {r}: {verdict}",
  "replica and master": "replika i master",
  "watching {list}": "obserwuje {list}",
  "watching {n} servers": "obserwuje serwery: {n}",
  "{role}, offline": "{role}, offline",
  "{name} (this node)": "{name} (ten węzeł)",
  "This node does not take part in this pair, so here is the summary reported by {by}. The full dashboard (charts, activity, network path) is on the agents of {m} and {r}.":
    "Ten węzeł nie uczestniczy w tej parze, dlatego widać tu podsumowanie zgłoszone przez {by}. Pełny panel (wykresy, aktywność, ścieżka sieciowa) jest dostępny na agentach {m} i {r}.",
  "This pair is not visible from this node right now.": "Ta para nie jest teraz widoczna z tego węzła.",

  // ---- console page: header and the password gate -------------------------------
  "Add server": "Dodaj serwer",
  "New replication": "Nowa replikacja",
  "Change password": "Zmień hasło",
  "Log out": "Wyloguj się",
  "{node} · console {version}": "{node} · konsola {version}",
  "Console not answering: {err}": "Konsola nie odpowiada: {err}",
  "Set the console password": "Ustaw hasło konsoli",
  "Log in": "Zaloguj się",
  "This console will manage your database servers, so it needs a password. Use at least 10 characters; it is stored only on this computer, as a bcrypt hash.":
    "Ta konsola będzie zarządzać serwerami baz danych, dlatego wymaga hasła. Użyj co najmniej 10 znaków; hasło jest przechowywane wyłącznie na tym komputerze jako skrót bcrypt.",
  "Console {name}.": "Konsola {name}.",
  "Password": "Hasło",
  "Repeat the password": "Powtórz hasło",
  "Set password": "Ustaw hasło",
  "Forgot the password?": "Nie pamiętasz hasła?",
  "It cannot be read back: only a hash of it is kept. Set a new one in a terminal on this computer:":
    "Hasła nie da się odczytać: przechowywany jest tylko jego skrót. Ustaw nowe w terminalu na tym komputerze:",
  "It cannot be read back: only a hash of it is kept. Set a new one on the computer that runs the console: open the console there (http://localhost:8480) and this place shows the command.":
    "Hasła nie da się odczytać: przechowywany jest tylko jego skrót. Ustaw nowe na komputerze, na którym działa konsola: otwórz tam konsolę (http://localhost:8480), a w tym miejscu pojawi się polecenie.",
  "It asks for a new password and logs everyone out. The servers, their keys and the pairings stay as they are.":
    "Polecenie poprosi o nowe hasło i wyloguje wszystkich. Serwery, ich klucze i powiązania pozostaną bez zmian.",
  "The two passwords differ.": "Hasła nie są zgodne.",
  "log in again": "zaloguj się ponownie",

  // ---- console page: first server, fleet and server list -------------------------
  "Add your first server": "Dodaj pierwszy serwer",
  "Install the agent on the server.": "Zainstaluj agenta na serwerze.",
  "The installer asks a few questions, sets up MariaDB for replication and prints a console code at the end.":
    "Instalator zada kilka pytań, przygotuje MariaDB do replikacji i na końcu wyświetli kod konsoli.",
  "Already installed?": "Agent jest już zainstalowany?",
  "Print a new code on the server; it works once, for 10 minutes.": "Wygeneruj nowy kod na serwerze; działa jednorazowo, przez 10 minut.",
  "Paste the code here.": "Wklej kod tutaj.",
  "Start with servers that have a public address. A server behind NAT (at home, in an office) is added through the server it replicates with.":
    "Zacznij od serwerów z adresem publicznym. Serwer za NAT-em (w domu, w biurze) dodaje się przez serwer, z którym się replikuje.",
  "Asking the servers": "Odpytywanie serwerów",
  "Arrows show replication from source to copy; click one to open that pair. The bottom row lists servers that do not replicate.":
    "Strzałki pokazują replikację od źródła do kopii; kliknij strzałkę, aby otworzyć tę parę. W dolnym rzędzie są serwery, które nie biorą udziału w replikacji.",
  "Could not ask the servers: {err}": "Nie udało się odpytać serwerów: {err}",
  "Servers": "Serwery",
  "Each server runs the Quorvantis agent. The console talks to it through its own encrypted tunnel, or through another server when it is behind NAT.":
    "Na każdym serwerze działa agent Quorvantis. Konsola łączy się z nim przez własny szyfrowany tunel lub, gdy serwer jest za NAT-em, przez inny serwer.",
  "No servers yet": "Brak serwerów",
  "{n} server|{n} servers": { one: "{n} serwer", few: "{n} serwery", many: "{n} serwerów", other: "{n} serwerów" },
  "{n} not answering|{n} not answering": {
    one: "{n} nie odpowiada", few: "{n} nie odpowiadają", many: "{n} nie odpowiada", other: "{n} nie odpowiada",
  },
  "source": "źródło",
  "copy": "kopia",
  "agent {version}": "agent {version}",
  "through {name}": "przez {name}",
  "own tunnel": "własny tunel",
  "answers": "odpowiada",
  "not answering": "nie odpowiada",
  "Dashboard": "Panel",
  "Remove": "Usuń",
  "Remove {name} from this console? Replication is not touched; you can add it again with a new code.":
    "Usunąć {name} z tej konsoli? Replikacja pozostanie bez zmian; serwer można dodać ponownie, używając nowego kodu.",
  "{name} removed": "Usunięto {name}",
  "Site files": "Pliki witryny",
  "{n} directory, copying now|{n} directories, copying now": {
    one: "{n} katalog, trwa kopiowanie", few: "{n} katalogi, trwa kopiowanie",
    many: "{n} katalogów, trwa kopiowanie", other: "{n} katalogów, trwa kopiowanie",
  },
  "{n} directory, as of {time}|{n} directories, as of {time}": {
    one: "{n} katalog, stan z {time}", few: "{n} katalogi, stan z {time}",
    many: "{n} katalogów, stan z {time}", other: "{n} katalogów, stan z {time}",
  },
  "{n} directory, not all copied yet|{n} directories, not all copied yet": {
    one: "{n} katalog, jeszcze nie w pełni skopiowany", few: "{n} katalogi, nie wszystkie jeszcze skopiowane",
    many: "{n} katalogów, nie wszystkie jeszcze skopiowane", other: "{n} katalogów, nie wszystkie jeszcze skopiowane",
  },

  // ---- console page: adding a server and bridges ---------------------------------
  "Add a server": "Dodawanie serwera",
  "On the server, run this command (the installer prints a code too) and paste the code:":
    "Uruchom na serwerze to polecenie (kod wyświetla też instalator) i wklej kod:",
  "Console code": "Kod konsoli",
  "Add": "Dodaj",
  "Cancel": "Anuluj",
  "Connecting. A server behind NAT is reached through the others, which can take a few seconds.":
    "Łączenie. Serwer za NAT-em jest osiągany przez pozostałe serwery, co może potrwać kilka sekund.",
  "{name} added": "Dodano {name}",
  "{name} added, through {via}": "Dodano {name} przez {via}",
  "its tunnel": "jego tunel",
  "Server that {name} can connect out to (it has a public address)":
    "Serwer, z którym {name} może nawiązać połączenie wychodzące (ma adres publiczny)",
  "Show the command": "Pokaż polecenie",
  "Run this on {name} (works once, {t}):": "Uruchom to na {name} (działa jednorazowo, przez {t}):",
  "Waiting for {name} to connect to {via}": "Oczekiwanie, aż {name} połączy się z {via}",
  "Copy": "Kopiuj",
  "Copied": "Skopiowano",
  "Select the text and copy it": "Zaznacz tekst i skopiuj go",

  // ---- console page: new replication ------------------------------------------------
  "The source keeps working as it is. The target becomes its live copy: after the checks and a plan you confirm, its data is replaced with the source's.":
    "Źródło działa dalej bez zmian. Cel staje się jego bieżącą kopią: po sprawdzeniach i zatwierdzeniu planu jego dane zostaną zastąpione danymi ze źródła.",
  "Source, the server with the data": "Źródło, czyli serwer z danymi",
  "Target, the server for the copy": "Cel, czyli serwer na kopię",
  "Connect them": "Połącz",
  "Add at least two servers first.": "Najpierw dodaj co najmniej dwa serwery.",
  "Choose two different servers.": "Wybierz dwa różne serwery.",
  "{d} already replicates from {m}. Starting again replaces that.": "{d} już replikuje z {m}. Ponowne uruchomienie zastąpi tę replikację.",
  "{d} is a source for another server. Its data would be replaced, and that would reach its copies too.":
    "{d} jest źródłem dla innego serwera. Jego dane zostałyby zastąpione, a zmiana dotarłaby także do jego kopii.",
  "{d} runs MariaDB {vd}, older than {s} ({vs}). A copy can only go to the same or a newer version.":
    "{d} ma MariaDB {vd}, starszą niż {s} ({vs}). Kopię można utworzyć tylko na tej samej lub nowszej wersji.",
  "Connecting {a} and {b}": "Łączenie {a} i {b}",
  "Opening the setup guide on {name}": "Otwieranie kreatora konfiguracji na {name}",

  // ---- console page: changing the password --------------------------------------------
  "Change the console password": "Zmiana hasła konsoli",
  "Other browsers logged in to this console are logged out. Use at least 10 characters.":
    "Inne przeglądarki zalogowane do tej konsoli zostaną wylogowane. Użyj co najmniej 10 znaków.",
  "Current password": "Obecne hasło",
  "New password": "Nowe hasło",
  "Repeat the new password": "Powtórz nowe hasło",
  "The password is changed.": "Hasło zostało zmienione.",
  "The current password is not right.": "Obecne hasło jest nieprawidłowe.",

  // ---- the console service's error texts ------------------------------------------------
  "wrong password": "nieprawidłowe hasło",
  "use at least 10 characters": "użyj co najmniej 10 znaków",
  "the password is already set": "hasło jest już ustawione",
  "the current password is not right": "obecne hasło jest nieprawidłowe",
  "set the password from the computer running the console (http://localhost:8480)":
    "ustaw hasło na komputerze, na którym działa konsola (http://localhost:8480)",
  "log in to the console": "zaloguj się do konsoli",
  "bad request": "nieprawidłowe żądanie",
  "missing X-QV header": "brak nagłówka X-QV",
  "wrong host": "nieprawidłowy host",
  "no such server": "nie ma takiego serwera",
  "not found": "nie znaleziono",
  "timed out": "przekroczono limit czasu",
  "choose a server": "wybierz serwer",
  "choose two different servers": "wybierz dwa różne serwery",
  "this is a pairing code for replication, not for the console. On the server run: sudo quorvantis console-code":
    "to jest kod parowania do replikacji, a nie kod konsoli. Na serwerze uruchom: sudo quorvantis console-code",

  // ---- messages sent by the agents and the console (message records) -----------------------
  "Replica is in sync": "Replika jest zsynchronizowana",
  "Replication stopped on {replica}: error {code}": "Replikacja na {replica} zatrzymana: błąd {code}",
  "Replica is {n} transaction behind|Replica is {n} transactions behind": {
    one: "Replika jest opóźniona o {n} transakcję", few: "Replika jest opóźniona o {n} transakcje",
    many: "Replika jest opóźniona o {n} transakcji", other: "Replika jest opóźniona o {n} transakcji",
  },
  "{a} and {b} are already paired for replication": "{a} i {b} są już sparowane do replikacji",
  "{a} cannot reach {b} directly (behind NAT or a firewall), trying the other way":
    "{a} nie może połączyć się bezpośrednio z {b} (NAT lub zapora sieciowa), próba w przeciwnym kierunku",
  "{a} connected to {b} and they exchanged keys": "{a} połączył się z {b} i serwery wymieniły klucze",
  "The tunnel between them is up": "Tunel między nimi działa",
};
