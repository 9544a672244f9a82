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

  // ---- pair view: chart axis ------------------------------------------------------
  "now": "teraz",

  // ---- files tab: site files copied to the replica ---------------------------------
  "{n} s": "{n} s",
  "{n} min": "{n} min",
  "{n} h": "{n} h",
  "{n} directory offered to the replica|{n} directories offered to the replica": {
    one: "{n} katalog udostępniony replice", few: "{n} katalogi udostępnione replice",
    many: "{n} katalogów udostępnionych replice", other: "{n} katalogów udostępnionych replice",
  },
  "{replica} pulls the directories below from this server every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "{replica} pobiera poniższe katalogi z tego serwera co {min} min. Bazy danych nigdy nie są opóźnione o więcej niż chwilę; pliki mogą być opóźnione o najwyżej jeden okres.",
  "This server pulls the directories below from {master} every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "Ten serwer pobiera poniższe katalogi z {master} co {min} min. Bazy danych nigdy nie są opóźnione o więcej niż chwilę; pliki mogą być opóźnione o najwyżej jeden okres.",
  "This server is the master: its replica pulls the directories below. After a switch of roles the direction turns by itself.":
    "Ten serwer jest masterem: jego replika pobiera poniższe katalogi. Po zamianie ról kierunek odwraca się samoczynnie.",
  "Directories of the web server (site files, uploads) can be copied to the replica next to the databases. Nothing is copied while this server is in no replication pair.":
    "Katalogi serwera WWW (pliki witryny, przesłane pliki) można kopiować na replikę razem z bazami danych. Dopóki ten serwer nie należy do żadnej pary replikacyjnej, nic nie jest kopiowane.",
  "Late: a directory has gone more than two periods without a run that went through.":
    "Opóźnienie: przez ponad dwa okresy żaden przebieg dla jednego z katalogów nie zakończył się powodzeniem.",
  "{fd} of {ft} files, {bd} of {bt}": "{fd} z {ft} plików, {bd} z {bt}",
  "{rate} per second": "{rate} na sekundę",
  "about {t} left for this directory": "dla tego katalogu zostało ok. {t}",
  "Nothing to fetch: this directory is up to date.": "Nie ma nic do pobrania: ten katalog jest aktualny.",
  "Comparing with this server's copy.": "Porównywanie z kopią na tym serwerze.",
  "Reading the master's list of files.": "Odczytywanie listy plików mastera.",
  "{done} of {all} directories done in this run, {wait} waiting.":
    "Katalogi ukończone w tym przebiegu: {done} z {all}, oczekujące: {wait}.",
  "Copying {dir}": "Kopiowanie {dir}",
  "A run is starting": "Rozpoczyna się przebieg",
  "Directories": "Katalogi",
  "every {n} minutes": "co {n} min",
  "{n} file|{n} files": { one: "{n} plik", few: "{n} pliki", many: "{n} plików", other: "{n} plików" },
  "{n} of {all} directories measured": "zmierzono {n} z {all} katalogów",
  "Size on the master": "Rozmiar na masterze",
  "known after the first run": "znany po pierwszym przebiegu",
  "Copied in 24 h": "Skopiowano w ciągu 24 h",
  "{n} run|{n} runs": { one: "{n} przebieg", few: "{n} przebiegi", many: "{n} przebiegów", other: "{n} przebiegów" },
  "Longest run": "Najdłuższy przebieg",
  "Copying speed": "Szybkość kopiowania",
  "while files were being fetched": "podczas pobierania plików",
  "measured from the next run that copies something": "zmierzona w następnym przebiegu, który coś skopiuje",
  "no run has copied anything yet": "żaden przebieg jeszcze niczego nie skopiował",
  "Files as of": "Stan plików z",
  "the oldest directory": "najstarszy katalog",
  "not every directory has been copied yet": "nie wszystkie katalogi zostały już skopiowane",
  "{n} moved to the bin": "przeniesione do kosza: {n}",
  "Runs in the last 24 hours": "Przebiegi z ostatnich 24 godzin",
  "One bar per run; its height is the data copied. A run that found nothing new is a dot. Red: a directory did not go through.":
    "Jeden słupek na przebieg; jego wysokość to ilość skopiowanych danych. Przebieg, który nie znalazł nic nowego, jest kropką. Czerwony: katalog nie został skopiowany.",
  "The master does not offer this directory. Add it on the master too: each server names the directory itself.":
    "Master nie udostępnia tego katalogu. Dodaj go także na masterze: każdy serwer sam wskazuje swoje katalogi.",
  "The directory is missing on the master. Nothing was changed here.":
    "Na masterze brakuje tego katalogu. Tutaj niczego nie zmieniono.",
  "The master could not be reached. Nothing was changed here.":
    "Nie udało się połączyć z masterem. Tutaj niczego nie zmieniono.",
  "The master's list of files did not arrive whole. Nothing was changed here; the next run tries again.":
    "Lista plików mastera nie dotarła w całości. Tutaj niczego nie zmieniono; następny przebieg spróbuje ponownie.",
  "The directory is empty on the master, and this server's copy holds {n} entry. A disk that is not mounted looks like this. Nothing was removed.|The directory is empty on the master, and this server's copy holds {n} entries. A disk that is not mounted looks like this. Nothing was removed.": {
    one: "Katalog na masterze jest pusty, a kopia na tym serwerze zawiera {n} pozycję. Tak wygląda niezamontowany dysk. Niczego nie usunięto.",
    few: "Katalog na masterze jest pusty, a kopia na tym serwerze zawiera {n} pozycje. Tak wygląda niezamontowany dysk. Niczego nie usunięto.",
    many: "Katalog na masterze jest pusty, a kopia na tym serwerze zawiera {n} pozycji. Tak wygląda niezamontowany dysk. Niczego nie usunięto.",
    other: "Katalog na masterze jest pusty, a kopia na tym serwerze zawiera {n} pozycji. Tak wygląda niezamontowany dysk. Niczego nie usunięto.",
  },
  "{gone} of this server's {have} entries are no longer on the master. That is more than one run removes by itself. Nothing was changed.":
    "Z {have} pozycji na tym serwerze {gone} nie ma już na masterze. To więcej, niż jeden przebieg usuwa samodzielnie. Niczego nie zmieniono.",
  "No directories yet.": "Nie ma jeszcze katalogów.",
  "Offered to the replica.": "Udostępniony replice.",
  "Not copied: this server is in no replication pair now.":
    "Nie jest kopiowany: ten serwer nie należy teraz do żadnej pary replikacyjnej.",
  "Copying now.": "Trwa kopiowanie.",
  "Waiting for its turn in this run.": "Czeka na swoją kolej w tym przebiegu.",
  "Not copied yet.": "Jeszcze nie skopiowano.",
  "Files as of {time} ({ago}).": "Stan plików z {time} ({ago}).",
  "The last run stopped; this one is trying again.": "Ostatni przebieg został przerwany; ten próbuje ponownie.",
  "That is right: copy and remove": "Tak ma być: skopiuj i usuń",
  "Removed files go to the bin and stay there for {n} days.":
    "Usunięte pliki trafiają do kosza i pozostają w nim przez {n} dni.",
  "Last run {time}, {took}: {copied} copied ({size}), {removed} moved to the bin.":
    "Ostatni przebieg {time}, {took}: skopiowane: {copied} ({size}), przeniesione do kosza: {removed}.",
  "{n} entry could not be written: {first}|{n} entries could not be written, for example: {first}": {
    one: "Nie udało się zapisać {n} pozycji: {first}", few: "Nie udało się zapisać {n} pozycji, na przykład: {first}",
    many: "Nie udało się zapisać {n} pozycji, na przykład: {first}",
    other: "Nie udało się zapisać {n} pozycji, na przykład: {first}",
  },
  "{n} file was changing while it was read; the next run takes it.|{n} files were changing while they were read; the next run takes them.": {
    one: "{n} plik zmieniał się podczas odczytu; następny przebieg go pobierze.",
    few: "{n} pliki zmieniały się podczas odczytu; następny przebieg je pobierze.",
    many: "{n} plików zmieniało się podczas odczytu; następny przebieg je pobierze.",
    other: "{n} plików zmieniało się podczas odczytu; następny przebieg je pobierze.",
  },
  "{n} socket, pipe or device on the master is not copied.|{n} sockets, pipes or devices on the master are not copied.": {
    one: "{n} gniazdo, potok lub urządzenie na masterze nie jest kopiowane.",
    few: "{n} gniazda, potoki lub urządzenia na masterze nie są kopiowane.",
    many: "{n} gniazd, potoków lub urządzeń na masterze nie jest kopiowanych.",
    other: "{n} gniazd, potoków lub urządzeń na masterze nie jest kopiowanych.",
  },
  "Left out: {list}": "Pominięte: {list}",
  "Nothing is left out.": "Nic nie jest pomijane.",
  "Copy now": "Kopiuj teraz",
  "Stop copying this directory": "Przestań kopiować ten katalog",
  "Add a directory": "Dodaj katalog",
  "Copy all now": "Kopiuj wszystko teraz",
  "Time between runs": "Odstęp między przebiegami",
  "Saved here, but not on {name}: {why}. Add the directory there too.":
    "Zapisano tutaj, ale nie na {name}: {why}. Dodaj tam również ten katalog.",
  "No longer copied. The files stay where they are, on both servers.":
    "Katalog nie jest już kopiowany. Pliki pozostają na miejscu, na obu serwerach.",
  "Looking at the web server's configuration.": "Sprawdzanie konfiguracji serwera WWW.",
  "Directories the web server's configuration names on {name}, the master:":
    "Katalogi wskazane w konfiguracji serwera WWW na {name} (master):",
  "Directories the web server's configuration names on this server:":
    "Katalogi wskazane w konfiguracji serwera WWW na tym serwerze:",
  "cannot be copied as a whole: name the site's own directory":
    "nie można skopiować w całości: wskaż własny katalog witryny",
  "This server is the replica and its web server configuration names no site directories. The list of sites is on the master: open {name} and add the directories there, or type the directory below.":
    "Ten serwer jest repliką, a konfiguracja jego serwera WWW nie wskazuje żadnych katalogów witryn. Lista witryn jest na masterze: otwórz {name} i dodaj tam katalogi albo wpisz katalog poniżej.",
  "No site directories were found in the Apache or nginx configuration of this server. Type the directory below.":
    "W konfiguracji Apache ani nginx tego serwera nie znaleziono katalogów witryn. Wpisz katalog poniżej.",
  "Another directory (full path)": "Inny katalog (pełna ścieżka)",
  "Left out (names or paths, separated by commas; * stands for any part of a name)":
    "Pomijane (nazwy lub ścieżki rozdzielone przecinkami; * zastępuje dowolną część nazwy)",
  "Add the same on {name}, the other server of the pair": "Dodaj to samo na {name}, drugim serwerze pary",
  "Add the same directory on the other server of the pair: a master hands out only what it names, a replica writes only where it names. On its command line: {cmd}":
    "Dodaj ten sam katalog na drugim serwerze pary: master udostępnia tylko to, co sam wskaże, a replika zapisuje tylko tam, gdzie sama wskaże. W jego wierszu poleceń: {cmd}",
  "The directory is copied to the same path on the replica. What is there now and not on the master goes to the bin.":
    "Katalog jest kopiowany do tej samej ścieżki na replice. To, co tam jest, a czego nie ma na masterze, trafia do kosza.",
  "Choose a directory or type one.": "Wybierz katalog lub wpisz go.",

  // ---- roles tab: switching roles, taking over, rejoining --------------------------
  "Switch roles": "Zamiana ról",
  "Taking over from {name}…": "Przejmowanie roli mastera od {name}…",
  "Putting production back to an earlier moment; {name} blocks writes meanwhile…":
    "Przywracanie produkcji do wcześniejszego stanu; {name} w tym czasie blokuje zapisy…",
  "Switching roles with {name}…": "Zamiana ról z {name}…",
  "This node holds production as of the earlier moment and is the master. {name} copies the data from it; unless you asked it to stay a replica, it takes its role back when it is done.":
    "Ten węzeł ma produkcję ze wcześniejszego momentu i jest masterem. {name} kopiuje z niego dane; o ile nie zlecono, by pozostał repliką, po zakończeniu odzyska swoją rolę.",
  "This node is the master now. Up to {n} transaction written on {name} may not have arrived here.|This node is the master now. Up to {n} transactions written on {name} may not have arrived here.": {
    one: "Ten węzeł jest teraz masterem. Do {n} transakcji zapisanej na {name} mogło tu nie dotrzeć.",
    few: "Ten węzeł jest teraz masterem. Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
    many: "Ten węzeł jest teraz masterem. Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
    other: "Ten węzeł jest teraz masterem. Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
  },
  "This node is the master now; every transaction {name} was last seen with arrived here.":
    "Ten węzeł jest teraz masterem; dotarła tu każda transakcja, którą {name} miał przy ostatnim kontakcie.",
  "This node is the master now and {name} replicates from it. Point your applications to this server.":
    "Ten węzeł jest teraz masterem, a {name} replikuje z niego. Skieruj aplikacje na ten serwer.",
  "The last attempt failed: {err}": "Ostatnia próba nie powiodła się: {err}",
  "Makes {me} the master and {master} its replica. {master} blocks writes for a few seconds while {me} applies everything, so no transaction is lost. Afterwards point your applications to {me}.":
    "{me} zostanie masterem, a {master} jego repliką. {master} na kilka sekund zablokuje zapisy, a {me} w tym czasie zastosuje wszystko, więc żadna transakcja nie przepadnie. Potem skieruj aplikacje na {me}.",
  "Switch roles with {name}": "Zamień role z {name}",
  "Replication must be running to switch without losing anything.":
    "Aby zamienić role bez utraty danych, replikacja musi działać.",
  "{me} has {n} transaction of its own, written while it was a replica. After the switch it becomes part of the data and is sent to {master}.|{me} has {n} transactions of its own, written while it was a replica. After the switch they become part of the data and are sent to {master}.": {
    one: "{me} ma {n} własną transakcję, zapisaną, gdy był repliką. Po zamianie stanie się ona częścią danych i zostanie wysłana do {master}.",
    few: "{me} ma {n} własne transakcje, zapisane, gdy był repliką. Po zamianie staną się one częścią danych i zostaną wysłane do {master}.",
    many: "{me} ma {n} własnych transakcji, zapisanych, gdy był repliką. Po zamianie staną się one częścią danych i zostaną wysłane do {master}.",
    other: "{me} ma {n} własnych transakcji, zapisanych, gdy był repliką. Po zamianie staną się one częścią danych i zostaną wysłane do {master}.",
  },
  "Applications writing to {master} get errors for a few seconds and must then write to {me}.":
    "Aplikacje zapisujące do {master} przez kilka sekund będą otrzymywać błędy, a potem muszą zapisywać do {me}.",
  "Yes, switch roles": "Tak, zamień role",
  "{master} does not answer. If it is down for good, {me} can take over now: it applies what already arrived and starts accepting writes. When {master} comes back it blocks its own writes, so there are never two masters.":
    "{master} nie odpowiada. Jeśli nie wróci, {me} może teraz przejąć jego rolę: zastosuje to, co już dotarło, i zacznie przyjmować zapisy. Gdy {master} wróci, zablokuje własne zapisy, więc nigdy nie będzie dwóch masterów.",
  "Promote {me} to master": "Awansuj {me} na mastera",
  "Type {me} to confirm": "Wpisz {me}, aby potwierdzić",
  "Production was put back to an earlier moment": "Produkcję przywrócono do wcześniejszego stanu",
  "This node has the earlier data and replicates from {name}, which stays the master as asked. Switch the roles back from the Roles tab when you are ready.":
    "Ten węzeł ma wcześniejsze dane i replikuje z {name}, który zgodnie z poleceniem pozostaje masterem. Gdy zechcesz, zamień role z powrotem na karcie Role.",
  "This node has the earlier data and is the master again; {name} replicates from it.":
    "Ten węzeł ma wcześniejsze dane i znów jest masterem; {name} replikuje z niego.",
  "Kept of what was left behind: the full copy on {name} under the pinned marker “before going back”, the transactions as SQL in the only-here directory of this server's state directory (MariaDB 10.8 or newer), and both servers' former data directories next to the new ones.":
    "Z tego, co zostało porzucone, zachowano: pełną kopię na {name} pod przypiętym znacznikiem „przed cofnięciem”, transakcje jako SQL w katalogu only-here w katalogu stanu tego serwera (MariaDB 10.8 lub nowsza) oraz dawne katalogi danych obu serwerów obok nowych.",
  "{name} started it at {when}. Writes on this node are blocked while {name} keeps the present state as a full copy and takes the earlier data.":
    "{name} rozpoczął to o {when}. Zapisy na tym węźle są zablokowane, dopóki {name} zachowuje bieżący stan jako pełną kopię i przejmuje wcześniejsze dane.",
  "{name} holds the earlier data and is the master for now. This node saves what is left behind and copies the data from {name}.":
    "{name} ma wcześniejsze dane i na razie jest masterem. Ten węzeł zachowuje to, co zostaje porzucone, i kopiuje dane z {name}.",
  "Then it stays a replica, as asked.": "Następnie, zgodnie z poleceniem, pozostanie repliką.",
  "Then it takes its role back.": "Następnie odzyska swoją rolę.",
  "This node has the earlier data. The roles are being switched back.":
    "Ten węzeł ma wcześniejsze dane. Trwa zamiana ról z powrotem.",
  "Nothing to do here: every step happens by itself, and writes are allowed again when this node has the earlier data and its role back.":
    "Nie trzeba nic robić: każdy krok wykonuje się samoczynnie, a zapisy zostaną ponownie dopuszczone, gdy ten węzeł będzie miał wcześniejsze dane i odzyska swoją rolę.",
  "Putting production back did not finish on this node: {why}":
    "Przywracanie produkcji nie zakończyło się na tym węźle: {why}",
  "{name} replaced this node as master": "{name} zastąpił ten węzeł w roli mastera",
  "Since {when} {name} is the master. Writes on this node are blocked (read_only), so applications cannot write to two masters.":
    "Od {when} masterem jest {name}. Zapisy na tym węźle są zablokowane (read_only), więc aplikacje nie mogą zapisywać do dwóch masterów.",
  "{n} transaction exists only on this node; {name} does not have it. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.|{n} transactions exist only on this node; {name} does not have them. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.": {
    one: "{n} transakcja istnieje tylko na tym węźle; {name} jej nie ma. Aby ten węzeł znów był repliką, skopiuj dane z {name}: obecny katalog danych zostanie odłożony na bok, więc nic nie zostanie usunięte.",
    few: "{n} transakcje istnieją tylko na tym węźle; {name} ich nie ma. Aby ten węzeł znów był repliką, skopiuj dane z {name}: obecny katalog danych zostanie odłożony na bok, więc nic nie zostanie usunięte.",
    many: "{n} transakcji istnieje tylko na tym węźle; {name} ich nie ma. Aby ten węzeł znów był repliką, skopiuj dane z {name}: obecny katalog danych zostanie odłożony na bok, więc nic nie zostanie usunięte.",
    other: "{n} transakcji istnieje tylko na tym węźle; {name} ich nie ma. Aby ten węzeł znów był repliką, skopiuj dane z {name}: obecny katalog danych zostanie odłożony na bok, więc nic nie zostanie usunięte.",
  },
  "Saved as SQL: {n} transaction in {path} on this server. Read it before the copy; replay on {name} what should not be lost.|Saved as SQL: {n} transactions in {path} on this server. Read it before the copy; replay on {name} what should not be lost.": {
    one: "Zapisano jako SQL: {n} transakcja w {path} na tym serwerze. Przeczytaj plik przed kopiowaniem; na {name} odtwórz to, czego nie można stracić.",
    few: "Zapisano jako SQL: {n} transakcje w {path} na tym serwerze. Przeczytaj plik przed kopiowaniem; na {name} odtwórz to, czego nie można stracić.",
    many: "Zapisano jako SQL: {n} transakcji w {path} na tym serwerze. Przeczytaj plik przed kopiowaniem; na {name} odtwórz to, czego nie można stracić.",
    other: "Zapisano jako SQL: {n} transakcji w {path} na tym serwerze. Przeczytaj plik przed kopiowaniem; na {name} odtwórz to, czego nie można stracić.",
  },
  "The file is not complete: older binary logs of this node were already removed.":
    "Plik jest niekompletny: starsze logi binarne tego węzła zostały już usunięte.",
  "The copy saves these transactions as an SQL file on this server before it replaces the data. You can also save them now and read them first.":
    "Przed zastąpieniem danych kopiowanie zapisze te transakcje w pliku SQL na tym serwerze. Możesz też zapisać je teraz i najpierw przeczytać.",
  "Copy the data from {name}": "Skopiuj dane z {name}",
  "Save again": "Zapisz ponownie",
  "Save them to a file": "Zapisz je do pliku",
  "Saved to {path}": "Zapisano w {path}",
  "Nothing is missing on {name}: this node can continue as its replica without copying anything.":
    "Na {name} niczego nie brakuje: ten węzeł może dalej działać jako jego replika bez kopiowania czegokolwiek.",
  "Rejoin as a replica of {name}": "Dołącz ponownie jako replika {name}",
  "Writes on this node are on hold after a restart": "Zapisy na tym węźle są wstrzymane po restarcie",
  "This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over, or until {when} at the latest.":
    "Przed restartem serwera ten węzeł był masterem dla {name}, a {name} mógł w tym czasie przejąć jego rolę. Zapisy czekają, aż {name} odpowie i okaże się, że nie przejął roli, najpóźniej do {when}.",
  "This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over. They have been waiting since {when}.":
    "Przed restartem serwera ten węzeł był masterem dla {name}, a {name} mógł w tym czasie przejąć jego rolę. Zapisy czekają, aż {name} odpowie i okaże się, że nie przejął roli. Czekają od {when}.",
  "If {name} is gone for good, or you have checked that it did not take over, you can open writes yourself. If it did take over, writes here would create two masters and lose data.":
    "Jeśli {name} nie wróci albo sprawdzono, że nie przejął roli, możesz samodzielnie odblokować zapisy. Jeśli jednak przejął rolę, zapisy tutaj utworzyłyby dwa mastery i doprowadziły do utraty danych.",
  "Allow writes now": "Zezwól na zapisy teraz",
  "Writes are open on this node.": "Zapisy na tym węźle są odblokowane.",
  "{name} does not answer; it may have taken over.": "{name} nie odpowiada; mógł przejąć rolę mastera.",
  "{name} took over; this node is about to block its writes for good.":
    "{name} przejął rolę mastera; ten węzeł zaraz trwale zablokuje swoje zapisy.",
  "The switch is still running on {name}.": "Na {name} nadal trwa zamiana ról.",
  "{name} does not replicate from this node any more.": "{name} nie replikuje już z tego węzła.",
  "Writes on this node are blocked for a role switch with {name}":
    "Zapisy na tym węźle są zablokowane na czas zamiany ról z {name}",
  "The switch started at {when} and did not finish. This node allows writes again by itself, but only when {name} answers, still replicates from it and has not taken over. Two masters would be worse than a pause.":
    "Zamiana ról rozpoczęła się o {when} i nie została dokończona. Ten węzeł sam odblokuje zapisy, ale tylko wtedy, gdy {name} odpowie, nadal z niego replikuje i nie przejął roli. Dwa mastery byłyby gorsze niż przerwa.",
  "The switch started at {when}. If it does not finish, this node checks on {name} by itself from {check}.":
    "Zamiana ról rozpoczęła się o {when}. Jeśli się nie zakończy, od {check} ten węzeł sam sprawdzi stan {name}.",
  "This node replicates from {name} again": "Ten węzeł znów replikuje z {name}",
  "Rejoining {name}": "Ponowne dołączanie do {name}",
  "This node took over from {name}": "Ten węzeł przejął rolę mastera od {name}",
  "How many transactions did not arrive could not be measured.": "Nie udało się zmierzyć, ile transakcji nie dotarło.",
  "Up to {n} transaction written on {name} may not have arrived here.|Up to {n} transactions written on {name} may not have arrived here.": {
    one: "Do {n} transakcji zapisanej na {name} mogło tu nie dotrzeć.",
    few: "Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
    many: "Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
    other: "Do {n} transakcji zapisanych na {name} mogło tu nie dotrzeć.",
  },
  "When {name} comes back it blocks its own writes and shows how to rejoin.":
    "Gdy {name} wróci, zablokuje własne zapisy i pokaże, jak dołączyć ponownie.",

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

// ---- pair view, Roles, Network and Settings tabs --------------------------------
Object.assign(QV_DICT.pl, {
  "No transactions yet": "Jeszcze bez transakcji",
  "Transaction no. {n}": "Transakcja nr {n}",
  "no. {n} (stream {d})": "nr {n} (strumień {d})",
  "Reconnecting to {name}": "Ponowne łączenie z {name}",
  "Replication stopped with an error": "Replikacja zatrzymała się z błędem",
  "Both replication threads are not running": "Oba wątki replikacji nie działają",
  "The IO thread is not running": "Wątek IO nie działa",
  "The SQL thread is not running": "Wątek SQL nie działa",
  "Cannot reach {name}: position unknown": "Brak połączenia z {name}: pozycja nieznana",
  "In sync, but the replica has writes of its own": "Zsynchronizowana, ale replika ma własne zapisy",
  "In sync": "Zsynchronizowana",
  "Catching up: {n} transaction to apply|Catching up: {n} transactions to apply": {
    one: "Nadrabia zaległości: {n} transakcja do zastosowania", few: "Nadrabia zaległości: {n} transakcje do zastosowania",
    many: "Nadrabia zaległości: {n} transakcji do zastosowania", other: "Nadrabia zaległości: {n} transakcji do zastosowania" },
  "{other} does not answer, so how much {replica} is missing cannot be measured right now. Replication itself may still be running.":
    "{other} nie odpowiada, więc nie da się teraz zmierzyć, ile brakuje na {replica}. Sama replikacja może nadal działać.",
  "{replica} is not receiving or not applying changes. Until this is fixed the gap grows with every write on {master}.":
    "{replica} nie odbiera lub nie stosuje zmian. Dopóki to nie zostanie naprawione, różnica rośnie z każdym zapisem na {master}.",
  "{replica} has every transaction {master} has written. If {master} failed now, no data would be lost.":
    "{replica} ma każdą transakcję zapisaną przez {master}. Gdyby {master} teraz uległ awarii, żadne dane by nie przepadły.",
  ", catching up at about {rate} per second": ", nadrabia około {rate} na sekundę",
  "If {master} failed now, the last transaction would be missing on {replica}{eta}.|If {master} failed now, the last {n} transactions would be missing on {replica}{eta}.": {
    one: "Gdyby {master} teraz uległ awarii, na {replica} brakowałoby ostatniej transakcji{eta}.",
    few: "Gdyby {master} teraz uległ awarii, na {replica} brakowałoby ostatnich {n} transakcji{eta}.",
    many: "Gdyby {master} teraz uległ awarii, na {replica} brakowałoby ostatnich {n} transakcji{eta}.",
    other: "Gdyby {master} teraz uległ awarii, na {replica} brakowałoby ostatnich {n} transakcji{eta}." },
  "This node is not replicating yet. The setup guide pairs it with another server, checks both MariaDB servers and copies the data.":
    "Ten węzeł jeszcze nie replikuje. Kreator konfiguracji połączy go z innym serwerem, sprawdzi oba serwery MariaDB i skopiuje dane.",
  "GTID {pos} (domain-server-number)": "GTID {pos} (domena-serwer-numer)",
  "none": "brak",
  "Production is being put back to an earlier moment": "Produkcja jest przywracana do wcześniejszego momentu",
  "This node gets the earlier data from its replica and continues by itself.": "Ten węzeł pobiera wcześniejsze dane ze swojej repliki i dalej działa samodzielnie.",
  "Paired, not replicating yet": "Sparowany, jeszcze bez replikacji",
  "Not paired with another node yet": "Jeszcze niesparowany z innym węzłem",
  "Seed a replica below to start protecting this data.": "Zainicjuj replikę poniżej, aby zacząć chronić te dane.",
  "Pair this node with another Quorvantis agent below.": "Sparuj poniżej ten węzeł z innym agentem Quorvantis.",
  "This node replicates from {name}": "Ten węzeł replikuje z {name}",
  "{name} replicates from this node": "{name} replikuje z tego węzła",
  "Master, this node": "Master, ten węzeł",
  "Master": "Master",
  "{rate} new per second": "{rate} nowych na sekundę",
  "Replica, this node": "Replika, ten węzeł",
  "Replica": "Replika",
  "{rate} applied per second": "{rate} zastosowanych na sekundę",
  "transaction behind|transactions behind": { one: "transakcja zaległości", few: "transakcje zaległości", many: "transakcji zaległości", other: "transakcji zaległości" },
  "Seconds behind: {n}": "Opóźnienie w sekundach: {n}",
  "Seconds behind: unknown": "Opóźnienie w sekundach: nieznane",
  "Tunnel round trip: {ms}": "Czas odpowiedzi tunelu: {ms}",
  "Tunnel: no answer": "Tunel: brak odpowiedzi",
  "{replica} wrote {n} transaction of its own ({gtid})|{replica} wrote {n} transactions of its own ({gtid})": {
    one: "{replica} zapisała {n} własną transakcję ({gtid})", few: "{replica} zapisała {n} własne transakcje ({gtid})",
    many: "{replica} zapisała {n} własnych transakcji ({gtid})", other: "{replica} zapisała {n} własnych transakcji ({gtid})" },
  "They are automatic TRUNCATEs of MEMORY tables after a restart; the replica guard removes them within a minute.":
    "To automatyczne polecenia TRUNCATE tabel MEMORY po restarcie; strażnik repliki usunie je w ciągu minuty.",
  "They are automatic TRUNCATEs of MEMORY tables and harmless, but were kept because {why}.":
    "To automatyczne i nieszkodliwe polecenia TRUNCATE tabel MEMORY, ale zostały zachowane, ponieważ {why}.",
  "They were not removed because {why}.": "Nie zostały usunięte, ponieważ {why}.",
  "they change real data": "zmieniają prawdziwe dane",
  "Open the dashboard on {name} for details.": "Szczegóły są w panelu na {name}.",
  "A replica should only contain what came from the master. Writes of its own make a later switchover unsafe.":
    "Replika powinna zawierać tylko to, co przyszło z mastera. Własne zapisy sprawiają, że późniejsza zamiana ról jest niebezpieczna.",
  "The data on {replica} is replaced with a fresh copy of {master}. The current data directory is kept next to the new one. {master} keeps working.":
    "Dane na {replica} zostaną zastąpione świeżą kopią z {master}. Obecny katalog danych zostanie zachowany obok nowego. {master} działa dalej.",
  "Copy again from {name}": "Skopiuj ponownie z {name}",
  "Yes, replace this replica's data": "Tak, zastąp dane tej repliki",
  "The copy has started. This page shows the pair again when it is done.": "Kopiowanie się rozpoczęło. Po jego zakończeniu ta strona znowu pokaże parę.",
  "Transactions behind": "Zaległe transakcje",
  "Counted from GTID positions on both nodes, so host clocks do not matter.": "Liczone z pozycji GTID na obu węzłach, więc zegary hostów nie mają znaczenia.",
  "Throughput": "Przepustowość",
  "Transactions per second written on the master and applied on the replica. Peaks can differ because the two servers are measured a moment apart and a replica applies a backlog in one go, but both add up over time.":
    "Transakcje na sekundę zapisane na masterze i zastosowane na replice. Szczyty mogą się różnić, bo oba serwery są mierzone w nieco innej chwili, a replika stosuje zaległości za jednym razem, ale w dłuższym czasie obie wartości się sumują.",
  "Written": "Zapisane",
  "Applied": "Zastosowane",
  "Show the last 30 samples as a table": "Pokaż ostatnie 30 próbek jako tabelę",
  "behind": "zaległych",
  "per second": "na sekundę",
  "{series}, last {n} minutes": "{series}, ostatnie {n} min",
  "Waiting for data": "Oczekiwanie na dane",
  "unknown": "nieznane",
  "Time": "Czas",
  "Seconds behind": "Opóźnienie (s)",
  "Written/s": "Zapisane/s",
  "Applied/s": "Zastosowane/s",
  "Tunnel ms": "Tunel ms",
  "Also on this server": "Również na tym serwerze",
  "MariaDB configuration": "Konfiguracja MariaDB",
  "Replication": "Replikacja",
  "Receiving from {name}": "Odbieranie z {name}",
  "Connected": "Połączono",
  "Not connected": "Brak połączenia",
  "Applying on {name}": "Stosowanie na {name}",
  "Running": "Działa",
  "Stopped": "Zatrzymane",
  "Missing on the replica": "Brakuje na replice",
  "Unknown": "Nieznane",
  "Nothing": "Nic",
  "Under a second": "Poniżej sekundy",
  "{n} s behind": "{n} s opóźnienia",
  "Last on {name}": "Ostatnia na {name}",
  "IO thread state": "Stan wątku IO",
  "Master GTID": "GTID mastera",
  "Replica GTID": "GTID repliki",
  "empty": "pusty",
  "This node accepts writes": "Ten węzeł przyjmuje zapisy",
  "No (read only)": "Nie (tylko do odczytu)",
  "Yes": "Tak",
  "This node's server_id": "server_id tego węzła",
  "This node's binlog GTID": "GTID binlogu tego węzła",
  "This node's applied GTID": "Zastosowany GTID tego węzła",
  "Tunnel address": "Adres w tunelu",
  "Technical details": "Szczegóły techniczne",
  "Replica guard": "Strażnik repliki",
  "Checks every minute that this replica only contains what came from the master.": "Co minutę sprawdza, czy ta replika zawiera tylko to, co przyszło z mastera.",
  "Nothing to do: the replica only contains what came from the master.": "Nic do zrobienia: replika zawiera tylko to, co przyszło z mastera.",
  "Seed this node as a replica": "Zainicjuj ten węzeł jako replikę",
  "Copies a consistent snapshot of the master over the tunnel, swaps it in and starts replication from the snapshot's GTID. The current data directory is kept next to the new one.":
    "Kopiuje spójną migawkę mastera przez tunel, podmienia dane i uruchamia replikację od GTID migawki. Obecny katalog danych zostaje zachowany obok nowego.",
  "Replace this node's MariaDB data": "Zastąp dane MariaDB tego węzła",
  "Start seeding": "Rozpocznij inicjowanie",
  "Seed again": "Zainicjuj ponownie",
  "Seeding from {name} started": "Rozpoczęto inicjowanie z {name}",
  "Seeding did not start: {err}": "Inicjowanie się nie rozpoczęło: {err}",
  "Prepare": "Przygotowanie",
  "Copy snapshot": "Kopiowanie migawki",
  "Apply redo log": "Stosowanie dziennika redo",
  "Swap data directory": "Podmiana katalogu danych",
  "Start replication": "Uruchomienie replikacji",
  "Replicating": "Replikacja działa",
  "{got} of about {all}, {wire} over the network": "{got} z około {all}, {wire} przez sieć",
  "Internet": "Internet",
  "Quorvantis tunnel": "Tunel Quorvantis",
  "Tailscale": "Tailscale",
  "VPN": "VPN",
  "Containers": "Kontenery",
  "Local network": "Sieć lokalna",
  "Loopback": "Pętla zwrotna",
  "Other": "Inne",
  "within a second": "w granicach sekundy",
  "{v} s ahead": "{v} s do przodu",
  "{v} s behind": "{v} s do tyłu",
  "Network path": "Ścieżka sieciowa",
  "tunnel": "tunel",
  "encrypted tunnel: control plane, heartbeat, MariaDB 3306": "szyfrowany tunel: sterowanie, sygnał życia, MariaDB 3306",
  "Waiting for the other node": "Oczekiwanie na drugi węzeł",
  "Its network details arrive with the next status update.": "Jego dane sieciowe przyjdą z następną aktualizacją stanu.",
  "announced as {ep}": "ogłaszany jako {ep}",
  "private address, behind NAT": "adres prywatny, za NAT",
  "accepts incoming connections": "przyjmuje połączenia przychodzące",
  "Router with NAT": "Router z NAT",
  "how {name} sees it": "tak widzi go {name}",
  "address not known yet": "adres jeszcze nieznany",
  "{name} learns it from the first packet": "{name} pozna go z pierwszego pakietu",
  "UDP {port}": "UDP {port}",
  "WireGuard packets, encrypted": "pakiety WireGuard, szyfrowane",
  "{nat} is behind NAT, so it opens the tunnel to {pub} and keeps it open with a packet every 25 s. No port forwarding is needed on {nat}'s router.":
    "{nat} jest za NAT, więc to on otwiera tunel do {pub} i utrzymuje go pakietem co 25 s. Na routerze {nat} nie trzeba przekierowywać portów.",
  "Both nodes are behind NAT: the built-in tunnel needs one public side. Use Tailscale mode or a public endpoint.":
    "Oba węzły są za NAT: wbudowany tunel potrzebuje jednej strony publicznej. Użyj trybu Tailscale lub publicznego punktu końcowego.",
  "Last handshake {ago} ago; {rx} received and {tx} sent by this node.": "Ostatni handshake {ago} temu; ten węzeł odebrał {rx} i wysłał {tx}.",
  "kernel {v}": "jądro {v}",
  "up {d} d {h} h": "działa {d} d {h} godz.",
  "up {h} h {m} min": "działa {h} godz. {m} min",
  "System details not reported": "Brak danych o systemie",
  "no address": "brak adresu",
  "{name}, this node": "{name}, ten węzeł",
  "NTP synced": "zsynchronizowany przez NTP",
  "clock not synced (no NTP)": "zegar niezsynchronizowany (brak NTP)",
  "clock {off} of this node": "zegar {off} względem tego węzła",
  "{n} other interface not used by Quorvantis|{n} other interfaces not used by Quorvantis": {
    one: "{n} inny interfejs nieużywany przez Quorvantis", few: "{n} inne interfejsy nieużywane przez Quorvantis",
    many: "{n} innych interfejsów nieużywanych przez Quorvantis", other: "{n} innych interfejsów nieużywanych przez Quorvantis" },
  "{a} and {b} use different time zones: {za} and {zb}. Their logs show the same moment {hrs} apart: right now it is {ca} on {a} and {cb} on {b}. Replication is not affected; keep it in mind when comparing logs (journalctl accepts TZ=..., e.g. TZ={tz} journalctl).":
    "{a} i {b} mają różne strefy czasowe: {za} i {zb}. Ich logi pokazują ten sam moment z różnicą {hrs}: teraz jest {ca} na {a} i {cb} na {b}. Replikacji to nie dotyczy; pamiętaj o tym przy porównywaniu logów (journalctl przyjmuje TZ=..., np. TZ={tz} journalctl).",
  "The clock of {peer} is {off} of this node. Check NTP on both (timedatectl).": "Zegar {peer} jest {off} względem tego węzła. Sprawdź NTP na obu (timedatectl).",
  "unknown role": "nieznana rola",
  "no MariaDB, watches only": "bez MariaDB, tylko obserwuje",
  "in no replication pair": "nie należy do żadnej pary replikacji",
  "Paired nodes": "Sparowane węzły",
  "No paired nodes yet.": "Brak sparowanych węzłów.",
  "Online, {ms}": "Dostępny, {ms}",
  "Offline, last seen {ago}": "Niedostępny, ostatnio widziany {ago}",
  "{ip} over {mode}, {role}": "{ip} przez {mode}, {role}",
  "no tunnel address": "brak adresu w tunelu",
  "Pair with another node": "Sparuj z innym węzłem",
  "Create a token here and paste it into the other agent, or paste a token you got from it.":
    "Utwórz tu token i wklej go w drugim agencie albo wklej token otrzymany od niego.",
  "Create pairing token": "Utwórz token parowania",
  "Works once, expires in {t}": "Działa raz, wygasa za {t}",
  "Token from the other node": "Token z drugiego węzła",
  "Pair": "Sparuj",
  "Could not create a token: {err}": "Nie udało się utworzyć tokenu: {err}",
  "Token copied": "Skopiowano token",
  "Copy failed: select the token and copy it by hand": "Kopiowanie nie powiodło się: zaznacz token i skopiuj go ręcznie",
  "Paired with {name}. The tunnel comes up within a few seconds.": "Sparowano z {name}. Tunel zestawi się w ciągu kilku sekund.",
  "Pairing failed: {err}": "Parowanie nie powiodło się: {err}",
  "This server": "Ten serwer",
  "About": "Informacje",
  "Product": "Produkt",
  "Version": "Wersja",
  "Server": "Serwer",
  "Publisher": "Wydawca",
  "Website": "Strona internetowa",
  "Updates": "Aktualizacje",
  "This server does not look for new versions (turned off in its configuration, or a build without a release key).":
    "Ten serwer nie szuka nowych wersji (wyłączone w konfiguracji lub kompilacja bez klucza wydań).",
  "Step 2 of 2: version {v} is running. Checking that it stays up; this takes about a minute.":
    "Krok 2 z 2: działa wersja {v}. Sprawdzanie, czy działa stabilnie; to potrwa około minuty.",
  "Step 1 of 2: installing version {v}; the agent restarts. This page reconnects by itself.":
    "Krok 1 z 2: instalacja wersji {v}; agent uruchamia się ponownie. Ta strona połączy się sama.",
  "Could not look for a newer version: {why}": "Nie udało się sprawdzić nowszej wersji: {why}",
  "Version {v} is available.": "Dostępna jest wersja {v}.",
  "This is the latest version.": "To najnowsza wersja.",
  "Not looked for a newer version yet.": "Jeszcze nie sprawdzano nowszej wersji.",
  "New in version {v}": "Nowości w wersji {v}",
  "Update in progress": "Trwa aktualizacja",
  "Update the replica first: {name} does not run this version yet. A fault in a new version then shows on the server that carries no writes.":
    "Najpierw zaktualizuj replikę: {name} nie ma jeszcze tej wersji. Błąd nowej wersji ujawni się wtedy na serwerze, który nie przyjmuje zapisów.",
  "Not now: {why}": "Nie teraz: {why}",
  "Last update: {from} to {to}, fine.": "Ostatnia aktualizacja: {from} do {to}, bez problemów.",
  "Last update: {from} to {to} failed and the previous version was put back. {detail}":
    "Ostatnia aktualizacja: {from} do {to} nie powiodła się i przywrócono poprzednią wersję. {detail}",
  "Look for a new version": "Sprawdź nową wersję",
  "Install {v}": "Zainstaluj {v}",
  "What changed": "Co się zmieniło",
  "Installing restarts the agent, not MariaDB. Replication is not touched; the pair may show \"not receiving\" for up to half a minute. If the new version does not come up, the previous one is put back within about two minutes.":
    "Instalacja uruchamia ponownie agenta, nie MariaDB. Replikacja pozostaje nietknięta; para może przez pół minuty pokazywać „nie odbiera”. Jeśli nowa wersja nie wystartuje, poprzednia zostanie przywrócona w ciągu około dwóch minut.",
  // Texts the stand-in and real agents send for interfaces.
  "WireGuard packets to the other nodes": "Pakiety WireGuard do innych węzłów",
  "Control, heartbeat and MariaDB replication": "Sterowanie, sygnał życia i replikacja MariaDB",
});
