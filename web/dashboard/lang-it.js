"use strict";
// Interface texts in Italian, keyed by the English text. A plural entry is keyed
// by the singular and the plural joined by "|".
// Terms: master = "master", replica = "replica", agent = "agente",
// tunnel = "tunnel", console = "console"; on the console page source =
// "origine", copy = "copia".
var QV_DICT = window.QV_DICT || {};
QV_DICT.it = {
  // ---- times, language ------------------------------------------------------
  "never": "mai",
  "just now": "poco fa",
  "{n} s ago": "{n} s fa",
  "{n} min ago": "{n} min fa",
  "{n} h ago": "{n} h fa",
  "Language": "Lingua",

  // ---- dashboard shell: header, tabs, footer ----------------------------------
  "Skip to content": "Vai al contenuto",
  "Set up replication": "Configura la replica",
  "Messages": "Messaggi",
  "Switch color theme": "Cambia tema colori",
  "Connecting to the agent": "Connessione all'agente",
  "Views": "Viste",
  "Overview": "Panoramica",
  "Activity": "Attività",
  "Files": "File",
  "Roles": "Ruoli",
  "Network": "Rete",
  "Advisor": "Consigli",
  "History": "Cronologia",
  "Settings": "Impostazioni",
  "Breadcrumb": "Percorso di navigazione",
  "All pairs": "Tutte le coppie",
  "Manual": "Manuale",
  "What's new": "Novità",
  "Console": "Console",
  "not replicating": "senza replica",
  "master": "master",
  "replica": "replica",
  "{name}, {role}{os}, MariaDB {mdb}, agent {ver} up {up}": "{name}, {role}{os}, MariaDB {mdb}, agente {ver} attivo da {up}",
  "Cannot reach the Quorvantis agent: {err}": "Impossibile raggiungere l'agente Quorvantis: {err}",
  "empty answer": "risposta vuota",
  "{product} by {publisher}": "{product} di {publisher}",
  "{node} · agent {version}": "{node} · agente {version}",

  // ---- overview: summary, pair cards, topology --------------------------------
  "Replication pairs": "Coppie di replica",
  "Replication topology": "Topologia della replica",
  "Arrows show replication from master to replica; click one to open that pair. The bottom row lists agents paired only to watch.":
    "Le frecce mostrano la replica dal master alla replica; fai clic su una freccia per aprire la coppia. La riga in basso elenca gli agenti associati solo per osservare.",
  "Reading the network": "Lettura della rete",
  "Cannot reach the agent: {err}": "Impossibile raggiungere l'agente: {err}",
  "Could not ask: {list}": "Impossibile interrogare: {list}",
  "No replication yet.": "Ancora nessuna replica.",
  "Use Set up replication to start.": "Per iniziare, usa «Configura la replica».",
  "{n} agent is paired.|{n} agents are paired.": {
    one: "{n} agente è associato.", many: "{n} agenti sono associati.", other: "{n} agenti sono associati.",
  },
  "{n} pair|{n} pairs": { one: "{n} coppia", many: "{n} coppie", other: "{n} coppie" },
  "on {n} node|on {n} nodes": { one: "su {n} nodo", many: "su {n} nodi", other: "su {n} nodi" },
  "{ok} working,": "{ok} senza problemi,",
  "{n} needs attention.|{n} need attention.": {
    one: "{n} richiede attenzione.", many: "{n} richiedono attenzione.", other: "{n} richiedono attenzione.",
  },
  "all working.": "tutte funzionano.",
  "OK": "OK",
  "Needs attention": "Richiede attenzione",
  "Not working": "Non funziona",
  "No contact": "Nessun contatto",
  "replicates to": "replica verso",
  "Behind": "Arretrato",
  "Delay": "Ritardo",
  "Tunnel": "Tunnel",
  "trx": "trx",
  "s": "s",
  "under a second": "meno di un secondo",
  "written in 24 h": "scritti in 24 h",
  "{n} transaction|{n} transactions": { one: "{n} transazione", many: "{n} transazioni", other: "{n} transazioni" },
  "busiest {when}": "picco alle {when}",
  "most changes in {db}": "più modifiche in {db}",
  "No writes in the last 24 h": "Nessuna scrittura nelle ultime 24 h",
  "{n} open problem|{n} open problems": { one: "{n} problema aperto", many: "{n} problemi aperti", other: "{n} problemi aperti" },
  "This node takes part": "Questo nodo partecipa",
  "Reported by {name}": "Segnalato da {name}",
  "{m} to {r}: {state}, {verdict}": "Da {m} a {r}: {state}, {verdict}",
  "{m} to {r}: {verdict}": "Da {m} a {r}: {verdict}",
  "replica and master": "replica e master",
  "watching {list}": "osserva {list}",
  "watching {n} servers": "osserva {n} server",
  "{role}, offline": "{role}, offline",
  "{name} (this node)": "{name} (questo nodo)",
  "This node does not take part in this pair, so here is the summary reported by {by}. The full dashboard (charts, activity, network path) is on the agents of {m} and {r}.":
    "Questo nodo non fa parte di questa coppia, quindi qui c'è il riepilogo riportato da {by}. La dashboard completa (grafici, attività, percorso di rete) si trova sugli agenti di {m} e {r}.",
  "This pair is not visible from this node right now.": "Al momento questa coppia non è visibile da questo nodo.",

  // ---- console page: header and the password gate -------------------------------
  "Add server": "Aggiungi server",
  "New replication": "Nuova replica",
  "Change password": "Cambia password",
  "Log out": "Esci",
  "{node} · console {version}": "{node} · console {version}",
  "Console not answering: {err}": "La console non risponde: {err}",
  "Set the console password": "Imposta la password della console",
  "Log in": "Accedi",
  "This console will manage your database servers, so it needs a password. Use at least 10 characters; it is stored only on this computer, as a bcrypt hash.":
    "Questa console gestirà i tuoi server di database, quindi serve una password. Usa almeno 10 caratteri; viene conservata solo su questo computer, come hash bcrypt.",
  "Console {name}.": "Console {name}.",
  "Password": "Password",
  "Repeat the password": "Ripeti la password",
  "Set password": "Imposta password",
  "Forgot the password?": "Password dimenticata?",
  "It cannot be read back: only a hash of it is kept. Set a new one in a terminal on this computer:":
    "Non è possibile recuperarla: viene conservato solo il suo hash. Impostane una nuova in un terminale su questo computer:",
  "It cannot be read back: only a hash of it is kept. Set a new one on the computer that runs the console: open the console there (http://localhost:8480) and this place shows the command.":
    "Non è possibile recuperarla: viene conservato solo il suo hash. Impostane una nuova sul computer su cui gira la console: apri lì la console (http://localhost:8480) e in questo punto comparirà il comando.",
  "It asks for a new password and logs everyone out. The servers, their keys and the pairings stay as they are.":
    "Il comando chiede una nuova password e disconnette tutti. I server, le loro chiavi e gli abbinamenti restano invariati.",
  "The two passwords differ.": "Le due password non coincidono.",
  "log in again": "accedi di nuovo",

  // ---- console page: first server, fleet and server list -------------------------
  "Add your first server": "Aggiungi il primo server",
  "Install the agent on the server.": "Installa l'agente sul server.",
  "The installer asks a few questions, sets up MariaDB for replication and prints a console code at the end.":
    "Il programma di installazione pone alcune domande, prepara MariaDB per la replica e alla fine mostra un codice per la console.",
  "Already installed?": "Già installato?",
  "Print a new code on the server; it works once, for 10 minutes.": "Genera un nuovo codice sul server; vale una sola volta, per 10 minuti.",
  "Paste the code here.": "Incolla qui il codice.",
  "Start with servers that have a public address. A server behind NAT (at home, in an office) is added through the server it replicates with.":
    "Inizia dai server con un indirizzo pubblico. Un server dietro NAT (a casa, in ufficio) si aggiunge tramite il server con cui replica.",
  "Asking the servers": "Interrogazione dei server",
  "Arrows show replication from source to copy; click one to open that pair. The bottom row lists servers that do not replicate.":
    "Le frecce mostrano la replica dall'origine alla copia; fai clic su una freccia per aprire la coppia. La riga in basso elenca i server che non replicano.",
  "Could not ask the servers: {err}": "Impossibile interrogare i server: {err}",
  "Servers": "Server",
  "Each server runs the Quorvantis agent. The console talks to it through its own encrypted tunnel, or through another server when it is behind NAT.":
    "Su ogni server gira l'agente Quorvantis. La console comunica con l'agente tramite un proprio tunnel cifrato oppure, se il server è dietro NAT, tramite un altro server.",
  "No servers yet": "Ancora nessun server",
  "{n} server|{n} servers": { one: "{n} server", many: "{n} server", other: "{n} server" },
  "{n} not answering|{n} not answering": { one: "{n} non risponde", many: "{n} non rispondono", other: "{n} non rispondono" },
  "source": "origine",
  "copy": "copia",
  "agent {version}": "agente {version}",
  "through {name}": "tramite {name}",
  "own tunnel": "tunnel dedicato",
  "answers": "risponde",
  "not answering": "non risponde",
  "Dashboard": "Dashboard",
  "Remove": "Rimuovi",
  "Remove {name} from this console? Replication is not touched; you can add it again with a new code.":
    "Rimuovere {name} da questa console? La replica non viene toccata; potrai aggiungerlo di nuovo con un nuovo codice.",
  "{name} removed": "{name} rimosso",
  "Site files": "File del sito",
  "{n} directory, copying now|{n} directories, copying now": {
    one: "{n} cartella, copia in corso", many: "{n} cartelle, copia in corso", other: "{n} cartelle, copia in corso",
  },
  "{n} directory, as of {time}|{n} directories, as of {time}": {
    one: "{n} cartella, aggiornata alle {time}", many: "{n} cartelle, aggiornate alle {time}", other: "{n} cartelle, aggiornate alle {time}",
  },
  "{n} directory, not all copied yet|{n} directories, not all copied yet": {
    one: "{n} cartella, non ancora copiata del tutto", many: "{n} cartelle, non ancora tutte copiate",
    other: "{n} cartelle, non ancora tutte copiate",
  },

  // ---- console page: adding a server and bridges ---------------------------------
  "Add a server": "Aggiungi un server",
  "On the server, run this command (the installer prints a code too) and paste the code:":
    "Sul server esegui questo comando (anche il programma di installazione mostra un codice) e incolla il codice:",
  "Console code": "Codice della console",
  "Add": "Aggiungi",
  "Cancel": "Annulla",
  "Connecting. A server behind NAT is reached through the others, which can take a few seconds.":
    "Connessione in corso. Un server dietro NAT viene raggiunto tramite gli altri, e può richiedere alcuni secondi.",
  "{name} added": "{name} aggiunto",
  "{name} added, through {via}": "{name} aggiunto, tramite {via}",
  "its tunnel": "il suo tunnel",
  "Server that {name} can connect out to (it has a public address)":
    "Server a cui {name} può connettersi in uscita (ha un indirizzo pubblico)",
  "Show the command": "Mostra il comando",
  "Run this on {name} (works once, {t}):": "Esegui questo comando su {name} (vale una sola volta, per {t}):",
  "Waiting for {name} to connect to {via}": "In attesa che {name} si connetta a {via}",
  "Copy": "Copia",
  "Copied": "Copiato",
  "Select the text and copy it": "Seleziona il testo e copialo",

  // ---- console page: new replication ------------------------------------------------
  "The source keeps working as it is. The target becomes its live copy: after the checks and a plan you confirm, its data is replaced with the source's.":
    "L'origine continua a funzionare come prima. La destinazione diventa la sua copia in tempo reale: dopo i controlli e un piano che confermi tu, i suoi dati vengono sostituiti con quelli dell'origine.",
  "Source, the server with the data": "Origine, il server con i dati",
  "Target, the server for the copy": "Destinazione, il server per la copia",
  "Connect them": "Collegali",
  "Add at least two servers first.": "Prima aggiungi almeno due server.",
  "Choose two different servers.": "Scegli due server diversi.",
  "{d} already replicates from {m}. Starting again replaces that.": "{d} replica già da {m}. Ricominciare sostituisce quella replica.",
  "{d} is a source for another server. Its data would be replaced, and that would reach its copies too.":
    "{d} è l'origine di un altro server. I suoi dati verrebbero sostituiti, e la modifica arriverebbe anche alle sue copie.",
  "{d} runs MariaDB {vd}, older than {s} ({vs}). A copy can only go to the same or a newer version.":
    "{d} usa MariaDB {vd}, più vecchia di {s} ({vs}). Una copia può andare solo sulla stessa versione o su una più recente.",
  "Connecting {a} and {b}": "Collegamento tra {a} e {b}",
  "Opening the setup guide on {name}": "Apertura della procedura guidata su {name}",

  // ---- console page: changing the password --------------------------------------------
  "Change the console password": "Cambia la password della console",
  "Other browsers logged in to this console are logged out. Use at least 10 characters.":
    "Gli altri browser collegati a questa console verranno disconnessi. Usa almeno 10 caratteri.",
  "Current password": "Password attuale",
  "New password": "Nuova password",
  "Repeat the new password": "Ripeti la nuova password",
  "The password is changed.": "La password è stata cambiata.",
  "The current password is not right.": "La password attuale non è corretta.",

  // ---- the console service's error texts ------------------------------------------------
  "wrong password": "password errata",
  "use at least 10 characters": "usa almeno 10 caratteri",
  "the password is already set": "la password è già impostata",
  "the current password is not right": "la password attuale non è corretta",
  "set the password from the computer running the console (http://localhost:8480)":
    "imposta la password dal computer su cui gira la console (http://localhost:8480)",
  "log in to the console": "accedi alla console",
  "bad request": "richiesta non valida",
  "missing X-QV header": "intestazione X-QV mancante",
  "wrong host": "host errato",
  "no such server": "server inesistente",
  "not found": "non trovato",
  "timed out": "tempo scaduto",
  "choose a server": "scegli un server",
  "choose two different servers": "scegli due server diversi",
  "this is a pairing code for replication, not for the console. On the server run: sudo quorvantis console-code":
    "questo è un codice di abbinamento per la replica, non per la console. Sul server esegui: sudo quorvantis console-code",

  // ---- messages sent by the agents and the console (message records) -----------------------
  "Replica is in sync": "La replica è sincronizzata",
  "Replication stopped on {replica}: error {code}": "Replica interrotta su {replica}: errore {code}",
  "Replica is {n} transaction behind|Replica is {n} transactions behind": {
    one: "La replica è indietro di {n} transazione", many: "La replica è indietro di {n} transazioni",
    other: "La replica è indietro di {n} transazioni",
  },
  "{a} and {b} are already paired for replication": "{a} e {b} sono già associati per la replica",
  "{a} cannot reach {b} directly (behind NAT or a firewall), trying the other way":
    "{a} non raggiunge {b} direttamente (dietro NAT o un firewall), si prova nella direzione opposta",
  "{a} connected to {b} and they exchanged keys": "{a} si è connesso a {b} e i due si sono scambiati le chiavi",
  "The tunnel between them is up": "Il tunnel tra i due è attivo",
};
