"use strict";
// Interface texts in Italian, keyed by the English text. A plural entry is keyed
// by the singular and the plural joined by "|".
// Terms: master = "master", replica (the server) = "replica", replication (the
// process) = "replicazione", agent = "agente", tunnel = "tunnel", console =
// "console", seed = "inizializzare", in sync = "sincronizzata", transactions
// behind = "in arretrato"; kept in English as administrators say them:
// directory, snapshot, binary log, RTT, heartbeat. Server names are masculine.
// On the console page source = "origine", copy = "copia".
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
  "Set up replication": "Configura la replicazione",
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
  "not replicating": "senza replicazione",
  "master": "master",
  "replica": "replica",
  "{name}, {role}{os}, MariaDB {mdb}, agent {ver} up {up}": "{name}, {role}{os}, MariaDB {mdb}, agente {ver} attivo da {up}",
  "Cannot reach the Quorvantis agent: {err}": "Impossibile raggiungere l'agente Quorvantis: {err}",
  "empty answer": "risposta vuota",
  "{product} by {publisher}": "{product} di {publisher}",
  "{node} · agent {version}": "{node} · agente {version}",

  // ---- overview: summary, pair cards, topology --------------------------------
  "Replication pairs": "Coppie di replicazione",
  "Replication topology": "Topologia della replicazione",
  "Arrows show replication from master to replica; click one to open that pair. The bottom row lists agents paired only to watch.":
    "Le frecce mostrano la replicazione dal master alla replica; fai clic su una freccia per aprire la coppia. La riga in basso elenca gli agenti abbinati solo per osservare.",
  "Reading the network": "Lettura della rete",
  "Cannot reach the agent: {err}": "Impossibile raggiungere l'agente: {err}",
  "Could not ask: {list}": "Impossibile interrogare: {list}",
  "No replication yet.": "Ancora nessuna replicazione.",
  "Use Set up replication to start.": "Per iniziare, usa «Configura la replicazione».",
  "{n} agent is paired.|{n} agents are paired.": {
    one: "{n} agente è abbinato.", many: "{n} agenti sono abbinati.", other: "{n} agenti sono abbinati.",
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
  "busiest {time}": "picco alle {time}",
  "busiest {date}": "picco: {date}",
  "most changes in {db}": "più modifiche in {db}",
  "No writes in the last 24 h": "Nessuna scrittura nelle ultime 24 h",
  "{n} open problem|{n} open problems": { one: "{n} problema aperto", many: "{n} problemi aperti", other: "{n} problemi aperti" },
  "This node takes part": "Questo nodo partecipa",
  "Reported by {name}": "Segnalato da {name}",
  "{m} to {r}: {state}, {verdict}": "Da {m} a {r}: {state}, {verdict}",
  "{m} to {r}: {verdict}": "Da {m} a {r}: {verdict}",
  "replica and master": "replica e master",
  "watching {list}": "osserva {list}",
  "watching {n} server|watching {n} servers": { one: "osserva {n} server", many: "osserva {n} server", other: "osserva {n} server" },
  "{role}, offline": "{role}, offline",
  "{name} (this node)": "{name} (questo nodo)",
  "This node does not take part in this pair, so here is the summary reported by {by}. The full dashboard (charts, activity, network path) is on the agents of {m} and {r}.":
    "Questo nodo non fa parte di questa coppia, quindi qui c'è il riepilogo riportato da {by}. La dashboard completa (grafici, attività, percorso di rete) si trova sugli agenti di {m} e {r}.",
  "This pair is not visible from this node right now.": "Al momento questa coppia non è visibile da questo nodo.",

  // ---- pair view: chart axis ------------------------------------------------------
  "now": "ora",

  // ---- files tab: site files copied to the replica ---------------------------------
  "{n} s": "{n} s",
  "{n} min": "{n} min",
  "{n} h": "{n} h",
  "{n} directory offered to the replica|{n} directories offered to the replica": {
    one: "{n} directory offerta alla replica", many: "{n} directory offerte alla replica",
    other: "{n} directory offerte alla replica",
  },
  "{replica} pulls the directories below from this server every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "{replica} preleva da questo server le directory qui sotto ogni {min} min. I database non sono mai in ritardo di più di un istante; i file possono esserlo fino a un intervallo.",
  "This server pulls the directories below from {master} every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "Questo server preleva da {master} le directory qui sotto ogni {min} min. I database non sono mai in ritardo di più di un istante; i file possono esserlo fino a un intervallo.",
  "This server is the master: its replica pulls the directories below. After a switch of roles the direction turns by itself.":
    "Questo server è il master: la sua replica preleva le directory qui sotto. Dopo uno scambio di ruoli la direzione si inverte da sola.",
  "Directories of the web server (site files, uploads) can be copied to the replica next to the databases. Nothing is copied while this server is in no replication pair.":
    "Le directory del server web (file del sito, upload) possono essere copiate sulla replica insieme ai database. Finché questo server non fa parte di una coppia di replicazione, non viene copiato nulla.",
  "Late: a directory has gone more than two periods without a run that went through.":
    "In ritardo: una directory è rimasta per più di due intervalli senza un'esecuzione andata a buon fine.",
  "{fd} of {ft} files, {bd} of {bt}": "{fd} di {ft} file, {bd} di {bt}",
  "{rate} per second": "{rate} al secondo",
  "about {t} left for this directory": "circa {t} rimanenti per questa directory",
  "Nothing to fetch: this directory is up to date.": "Niente da prelevare: questa directory è aggiornata.",
  "Comparing with this server's copy.": "Confronto con la copia di questo server.",
  "Reading the master's list of files.": "Lettura dell'elenco dei file del master.",
  "{done} of {all} directories done in this run, {wait} waiting.":
    "Directory completate in questa esecuzione: {done} di {all}, in attesa: {wait}.",
  "Copying {dir}": "Copia di {dir}",
  "A run is starting": "Un'esecuzione sta per iniziare",
  "Directories": "Directory",
  "every minute|every {n} minutes": { one: "ogni minuto", many: "ogni {n} minuti", other: "ogni {n} minuti" },
  "{n} file|{n} files": { one: "{n} file", many: "{n} file", other: "{n} file" },
  "{n} of {all} directories measured": "{n} di {all} directory misurate",
  "Size on the master": "Dimensione sul master",
  "known after the first run": "noto dopo la prima esecuzione",
  "Copied in 24 h": "Copiati in 24 h",
  "{n} run|{n} runs": { one: "{n} esecuzione", many: "{n} esecuzioni", other: "{n} esecuzioni" },
  "Longest run": "Esecuzione più lunga",
  "Copying speed": "Velocità di copia",
  "while files were being fetched": "durante il prelievo dei file",
  "measured from the next run that copies something": "misurata alla prossima esecuzione che copia qualcosa",
  "no run has copied anything yet": "nessuna esecuzione ha ancora copiato nulla",
  "Files as of": "File aggiornati alle",
  "the oldest directory": "la directory meno recente",
  "not every directory has been copied yet": "non tutte le directory sono già state copiate",
  "{n} moved to the bin": "spostati nel cestino: {n}",
  "Runs in the last 24 hours": "Esecuzioni delle ultime 24 ore",
  "One bar per run; its height is the data copied. A run that found nothing new is a dot. Red: a directory did not go through.":
    "Una barra per esecuzione; l'altezza indica i dati copiati. Un'esecuzione che non ha trovato nulla di nuovo è un punto. Rosso: una directory non è andata a buon fine.",
  "The master does not offer this directory. Add it on the master too: each server names the directory itself.":
    "Il master non offre questa directory. Aggiungila anche sul master: ogni server indica da sé la directory.",
  "The directory is missing on the master. Nothing was changed here.":
    "La directory manca sul master. Qui non è stato modificato nulla.",
  "The master could not be reached. Nothing was changed here.":
    "Impossibile raggiungere il master. Qui non è stato modificato nulla.",
  "The master's list of files did not arrive whole. Nothing was changed here; the next run tries again.":
    "L'elenco dei file del master non è arrivato completo. Qui non è stato modificato nulla; la prossima esecuzione riprova.",
  "The directory is empty on the master, and this server's copy holds {n} entry. A disk that is not mounted looks like this. Nothing was removed.|The directory is empty on the master, and this server's copy holds {n} entries. A disk that is not mounted looks like this. Nothing was removed.": {
    one: "La directory è vuota sul master, mentre la copia di questo server contiene {n} elemento. Un disco non montato si presenta così. Non è stato rimosso nulla.",
    many: "La directory è vuota sul master, mentre la copia di questo server contiene {n} elementi. Un disco non montato si presenta così. Non è stato rimosso nulla.",
    other: "La directory è vuota sul master, mentre la copia di questo server contiene {n} elementi. Un disco non montato si presenta così. Non è stato rimosso nulla.",
  },
  "{gone} of this server's {have} entries are no longer on the master. That is more than one run removes by itself. Nothing was changed.":
    "{gone} dei {have} elementi di questo server non sono più sul master. È più di quanto un'esecuzione rimuove da sola. Non è stato modificato nulla.",
  "No directories yet.": "Ancora nessuna directory.",
  "Offered to the replica.": "Offerta alla replica.",
  "Not copied: this server is in no replication pair now.":
    "Non copiata: al momento questo server non fa parte di alcuna coppia di replicazione.",
  "Copying now.": "Copia in corso.",
  "Waiting for its turn in this run.": "In attesa del proprio turno in questa esecuzione.",
  "Not copied yet.": "Non ancora copiata.",
  "Files as of {time} ({ago}).": "File aggiornati alle {time} ({ago}).",
  "The last run stopped; this one is trying again.": "L'ultima esecuzione si è interrotta; questa riprova.",
  "That is right: copy and remove": "È corretto: copia e rimuovi",
  "Removed files go to the bin and stay there for {n} day.|Removed files go to the bin and stay there for {n} days.": {
    one: "I file rimossi finiscono nel cestino e vi restano per {n} giorno.",
    many: "I file rimossi finiscono nel cestino e vi restano per {n} giorni.",
    other: "I file rimossi finiscono nel cestino e vi restano per {n} giorni.",
  },
  "Last run {time}, {took}: {copied} copied ({size}), {removed} moved to the bin.":
    "Ultima esecuzione alle {time}, {took}: copiati {copied} ({size}), spostati nel cestino {removed}.",
  "{n} entry could not be written: {first}|{n} entries could not be written, for example: {first}": {
    one: "Non è stato possibile scrivere {n} elemento: {first}",
    many: "Non è stato possibile scrivere {n} elementi, ad esempio: {first}",
    other: "Non è stato possibile scrivere {n} elementi, ad esempio: {first}",
  },
  "{n} file was changing while it was read; the next run takes it.|{n} files were changing while they were read; the next run takes them.": {
    one: "{n} file stava cambiando durante la lettura; la prossima esecuzione lo preleva.",
    many: "{n} file stavano cambiando durante la lettura; la prossima esecuzione li preleva.",
    other: "{n} file stavano cambiando durante la lettura; la prossima esecuzione li preleva.",
  },
  "{n} socket, pipe or device on the master is not copied.|{n} sockets, pipes or devices on the master are not copied.": {
    one: "{n} socket, pipe o dispositivo sul master non viene copiato.",
    many: "{n} socket, pipe o dispositivi sul master non vengono copiati.",
    other: "{n} socket, pipe o dispositivi sul master non vengono copiati.",
  },
  "Left out: {list}": "Esclusi: {list}",
  "Nothing is left out.": "Non è escluso nulla.",
  "Copy now": "Copia ora",
  "Stop copying this directory": "Smetti di copiare questa directory",
  "Add a directory": "Aggiungi una directory",
  "Copy all now": "Copia tutto ora",
  "Time between runs": "Intervallo tra le esecuzioni",
  "Saved here, but not on {name}: {why}. Add the directory there too.":
    "Salvato qui, ma non su {name}: {why}. Aggiungi la directory anche lì.",
  "No longer copied. The files stay where they are, on both servers.":
    "Non viene più copiata. I file restano dove sono, su entrambi i server.",
  "Looking at the web server's configuration.": "Analisi della configurazione del server web.",
  "Directories the web server's configuration names on {name}, the master:":
    "Directory indicate dalla configurazione del server web su {name}, il master:",
  "Directories the web server's configuration names on this server:":
    "Directory indicate dalla configurazione del server web su questo server:",
  "cannot be copied as a whole: name the site's own directory":
    "non si può copiare per intero: indica la directory propria del sito",
  "This server is the replica and its web server configuration names no site directories. The list of sites is on the master: open {name} and add the directories there, or type the directory below.":
    "Questo server è la replica e la configurazione del suo server web non indica directory di siti. L'elenco dei siti è sul master: apri {name} e aggiungi lì le directory, oppure scrivi la directory qui sotto.",
  "No site directories were found in the Apache or nginx configuration of this server. Type the directory below.":
    "Nella configurazione Apache o nginx di questo server non sono state trovate directory di siti. Scrivi la directory qui sotto.",
  "Another directory (full path)": "Altra directory (percorso completo)",
  "Left out (names or paths, separated by commas; * stands for any part of a name)":
    "Esclusi (nomi o percorsi separati da virgole; * sta per qualsiasi parte di un nome)",
  "Add the same on {name}, the other server of the pair": "Aggiungi lo stesso su {name}, l'altro server della coppia",
  "Add the same directory on the other server of the pair: a master hands out only what it names, a replica writes only where it names. On its command line: {cmd}":
    "Aggiungi la stessa directory sull'altro server della coppia: un master offre solo ciò che indica, una replica scrive solo dove indica. Dalla sua riga di comando: {cmd}",
  "The directory is copied to the same path on the replica. What is there now and not on the master goes to the bin.":
    "La directory viene copiata nello stesso percorso sulla replica. Ciò che vi si trova ora e non è sul master finisce nel cestino.",
  "Choose a directory or type one.": "Scegli una directory o scrivila.",

  // ---- roles tab: switching roles, taking over, rejoining --------------------------
  "Switch roles": "Scambio di ruoli",
  "Taking over from {name}…": "Subentro a {name} in corso…",
  "Putting production back to an earlier moment; {name} blocks writes meanwhile…":
    "La produzione viene riportata a un momento precedente; {name} nel frattempo blocca le scritture…",
  "Switching roles with {name}…": "Scambio di ruoli con {name} in corso…",
  "This node holds production as of the earlier moment and is the master. {name} copies the data from it; unless you asked it to stay a replica, it takes its role back when it is done.":
    "Questo nodo contiene la produzione al momento precedente ed è il master. {name} copia i dati da qui; a meno che tu non abbia chiesto che resti replica, al termine riprende il suo ruolo.",
  "This node is the master now. Up to {n} transaction written on {name} may not have arrived here.|This node is the master now. Up to {n} transactions written on {name} may not have arrived here.": {
    one: "Questo nodo ora è il master. Fino a {n} transazione scritta su {name} potrebbe non essere arrivata qui.",
    many: "Questo nodo ora è il master. Fino a {n} transazioni scritte su {name} potrebbero non essere arrivate qui.",
    other: "Questo nodo ora è il master. Fino a {n} transazioni scritte su {name} potrebbero non essere arrivate qui.",
  },
  "This node is the master now; every transaction {name} was last seen with arrived here.":
    "Questo nodo ora è il master; qui sono arrivate tutte le transazioni che {name} aveva all'ultimo contatto.",
  "This node is the master now and {name} replicates from it. Point your applications to this server.":
    "Questo nodo ora è il master e {name} replica da qui. Indirizza le applicazioni a questo server.",
  "The last attempt failed: {err}": "L'ultimo tentativo non è riuscito: {err}",
  "Makes {me} the master and {master} its replica. {master} blocks writes for a few seconds while {me} applies everything, so no transaction is lost. Afterwards point your applications to {me}.":
    "Rende {me} il master e {master} la sua replica. {master} blocca le scritture per qualche secondo mentre {me} applica tutto, così nessuna transazione va persa. Dopo indirizza le applicazioni a {me}.",
  "Switch roles with {name}": "Scambia i ruoli con {name}",
  "Replication must be running to switch without losing anything.":
    "Per scambiare i ruoli senza perdere nulla, la replicazione deve essere attiva.",
  "{me} has {n} transaction of its own, written while it was a replica. After the switch it becomes part of the data and is sent to {master}.|{me} has {n} transactions of its own, written while it was a replica. After the switch they become part of the data and are sent to {master}.": {
    one: "{me} ha {n} transazione propria, scritta mentre era una replica. Dopo lo scambio diventa parte dei dati e viene inviata a {master}.",
    many: "{me} ha {n} transazioni proprie, scritte mentre era una replica. Dopo lo scambio diventano parte dei dati e vengono inviate a {master}.",
    other: "{me} ha {n} transazioni proprie, scritte mentre era una replica. Dopo lo scambio diventano parte dei dati e vengono inviate a {master}.",
  },
  "Applications writing to {master} get errors for a few seconds and must then write to {me}.":
    "Le applicazioni che scrivono su {master} ricevono errori per qualche secondo e poi devono scrivere su {me}.",
  "Yes, switch roles": "Sì, scambia i ruoli",
  "{master} does not answer. If it is down for good, {me} can take over now: it applies what already arrived and starts accepting writes. When {master} comes back it blocks its own writes, so there are never two masters.":
    "{master} non risponde. Se è fuori uso in modo definitivo, {me} può subentrare ora: applica ciò che è già arrivato e inizia ad accettare scritture. Quando {master} torna blocca le proprie scritture, così non ci sono mai due master.",
  "Promote {me} to master": "Promuovi {me} a master",
  "Type {me} to confirm": "Scrivi {me} per confermare",
  "Production was put back to an earlier moment": "La produzione è stata riportata a un momento precedente",
  "This node has the earlier data and replicates from {name}, which stays the master as asked. Switch the roles back from the Roles tab when you are ready.":
    "Questo nodo ha i dati precedenti e replica da {name}, che resta il master come richiesto. Quando sei pronto, riscambia i ruoli dalla scheda Ruoli.",
  "This node has the earlier data and is the master again; {name} replicates from it.":
    "Questo nodo ha i dati precedenti ed è di nuovo il master; {name} replica da qui.",
  "Kept of what was left behind: the full copy on {name} under the pinned marker “before going back”, the transactions as SQL in the only-here directory of this server's state directory (MariaDB 10.8 or newer), and both servers' former data directories next to the new ones.":
    "Di ciò che è uscito dalla produzione si conservano: la copia completa su {name} sotto il marcatore fissato «prima di tornare indietro», le transazioni come SQL nella directory only-here della directory di stato di questo server (MariaDB 10.8 o successiva) e le precedenti directory dei dati di entrambi i server accanto a quelle nuove.",
  "{name} started it at {when}. Writes on this node are blocked while {name} keeps the present state as a full copy and takes the earlier data.":
    "{name} l'ha avviato alle {when}. Le scritture su questo nodo sono bloccate mentre {name} conserva lo stato attuale come copia completa e prende i dati precedenti.",
  "{name} holds the earlier data and is the master for now. This node saves what is left behind and copies the data from {name}.":
    "{name} ha i dati precedenti ed è il master per ora. Questo nodo salva ciò che esce dalla produzione e copia i dati da {name}.",
  "Then it stays a replica, as asked.": "Poi resta una replica, come richiesto.",
  "Then it takes its role back.": "Poi riprende il suo ruolo.",
  "This node has the earlier data. The roles are being switched back.":
    "Questo nodo ha i dati precedenti. I ruoli vengono riscambiati.",
  "Nothing to do here: every step happens by itself, and writes are allowed again when this node has the earlier data and its role back.":
    "Nessun intervento necessario: ogni passo avviene da solo e le scritture vengono di nuovo consentite quando questo nodo ha i dati precedenti e ha ripreso il suo ruolo.",
  "Putting production back did not finish on this node: {why}":
    "Il ripristino della produzione non si è concluso su questo nodo: {why}",
  "{name} replaced this node as master": "{name} ha sostituito questo nodo come master",
  "Since {when} {name} is the master. Writes on this node are blocked (read_only), so applications cannot write to two masters.":
    "Dal {when} il master è {name}. Le scritture su questo nodo sono bloccate (read_only), così le applicazioni non possono scrivere su due master.",
  "{n} transaction exists only on this node; {name} does not have it. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.|{n} transactions exist only on this node; {name} does not have them. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.": {
    one: "{n} transazione esiste solo su questo nodo; {name} non ce l'ha. Per far tornare questo nodo una replica, copia i dati da {name}: l'attuale directory dei dati viene messa da parte, quindi non si cancella nulla.",
    many: "{n} transazioni esistono solo su questo nodo; {name} non le ha. Per far tornare questo nodo una replica, copia i dati da {name}: l'attuale directory dei dati viene messa da parte, quindi non si cancella nulla.",
    other: "{n} transazioni esistono solo su questo nodo; {name} non le ha. Per far tornare questo nodo una replica, copia i dati da {name}: l'attuale directory dei dati viene messa da parte, quindi non si cancella nulla.",
  },
  "Saved as SQL: {n} transaction in {path} on this server. Read it before the copy; replay on {name} what should not be lost.|Saved as SQL: {n} transactions in {path} on this server. Read it before the copy; replay on {name} what should not be lost.": {
    one: "Salvata come SQL: {n} transazione in {path} su questo server. Leggila prima della copia; riesegui su {name} ciò che non deve andare perso.",
    many: "Salvate come SQL: {n} transazioni in {path} su questo server. Leggile prima della copia; riesegui su {name} ciò che non deve andare perso.",
    other: "Salvate come SQL: {n} transazioni in {path} su questo server. Leggile prima della copia; riesegui su {name} ciò che non deve andare perso.",
  },
  "The file is not complete: older binary logs of this node were already removed.":
    "Il file non è completo: i binary log più vecchi di questo nodo erano già stati rimossi.",
  "The copy saves these transactions as an SQL file on this server before it replaces the data. You can also save them now and read them first.":
    "Prima di sostituire i dati, la copia salva queste transazioni in un file SQL su questo server. Puoi anche salvarle ora e leggerle prima.",
  "Copy the data from {name}": "Copia i dati da {name}",
  "Save again": "Salva di nuovo",
  "Save them to a file": "Salvale in un file",
  "Saved to {path}": "Salvato in {path}",
  "Nothing is missing on {name}: this node can continue as its replica without copying anything.":
    "Su {name} non manca nulla: questo nodo può continuare come sua replica senza copiare niente.",
  "Rejoin as a replica of {name}": "Rientra come replica di {name}",
  "Writes on this node are on hold after a restart": "Le scritture su questo nodo sono sospese dopo un riavvio",
  "This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over, or until {when} at the latest.":
    "Prima del riavvio del suo server questo nodo era il master di {name}, e nel frattempo {name} potrebbe essere subentrato. Le scritture attendono che {name} risponda e non sia subentrato, al più tardi fino al {when}.",
  "This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over. They have been waiting since {when}.":
    "Prima del riavvio del suo server questo nodo era il master di {name}, e nel frattempo {name} potrebbe essere subentrato. Le scritture attendono che {name} risponda e non sia subentrato. Attendono dal {when}.",
  "If {name} is gone for good, or you have checked that it did not take over, you can open writes yourself. If it did take over, writes here would create two masters and lose data.":
    "Se {name} non tornerà più, o hai verificato che non è subentrato, puoi riaprire tu le scritture. Se invece è subentrato, scrivere qui creerebbe due master e porterebbe a perdere dati.",
  "Allow writes now": "Consenti le scritture ora",
  "Writes are open on this node.": "Le scritture su questo nodo sono aperte.",
  "{name} does not answer; it may have taken over.": "{name} non risponde; potrebbe essere subentrato.",
  "{name} took over; this node is about to block its writes for good.":
    "{name} è subentrato; questo nodo sta per bloccare definitivamente le proprie scritture.",
  "The switch is still running on {name}.": "Su {name} lo scambio è ancora in corso.",
  "{name} does not replicate from this node any more.": "{name} non replica più da questo nodo.",
  "Writes on this node are blocked for a role switch with {name}":
    "Le scritture su questo nodo sono bloccate per uno scambio di ruoli con {name}",
  "The switch started at {when} and did not finish. This node allows writes again by itself, but only when {name} answers, still replicates from it and has not taken over. Two masters would be worse than a pause.":
    "Lo scambio è iniziato alle {when} e non si è concluso. Questo nodo riapre da solo le scritture, ma solo quando {name} risponde, replica ancora da qui e non è subentrato. Due master sarebbero peggio di una pausa.",
  "The switch started at {when}. If it does not finish, this node checks on {name} by itself from {check}.":
    "Lo scambio è iniziato alle {when}. Se non si conclude, dalle {check} questo nodo controlla da solo {name}.",
  "This node replicates from {name} again": "Questo nodo replica di nuovo da {name}",
  "Rejoining {name}": "Rientro come replica di {name} in corso",
  "This node took over from {name}": "Questo nodo è subentrato a {name}",
  "How many transactions did not arrive could not be measured.":
    "Non è stato possibile misurare quante transazioni non sono arrivate.",
  "Up to {n} transaction written on {name} may not have arrived here.|Up to {n} transactions written on {name} may not have arrived here.": {
    one: "Fino a {n} transazione scritta su {name} potrebbe non essere arrivata qui.",
    many: "Fino a {n} transazioni scritte su {name} potrebbero non essere arrivate qui.",
    other: "Fino a {n} transazioni scritte su {name} potrebbero non essere arrivate qui.",
  },
  "When {name} comes back it blocks its own writes and shows how to rejoin.":
    "Quando {name} torna, blocca le proprie scritture e mostra come rientrare.",

  // ---- setup guide -----------------------------------------------------------------
  "Choose roles": "Scelta dei ruoli",
  "Connect the servers": "Collegamento dei server",
  "Check MariaDB": "Controllo di MariaDB",
  "Copy the data": "Copia dei dati",
  "Done": "Fatto",
  "this server": "questo server",
  "the other server": "l'altro server",
  "Copy failed: select the text and copy it by hand": "Copia non riuscita: seleziona il testo e copialo a mano",
  "no reason reported": "nessun motivo indicato",
  "Back to the dashboard": "Torna alla dashboard",
  "What is this server for?": "A cosa serve questo server?",
  "Replication keeps a live copy of a MariaDB server on a second server. Run this guide on either of them; you can switch to the other one later.":
    "La replicazione mantiene una copia in tempo reale di un server MariaDB su un secondo server. Avvia questa procedura su uno qualsiasi dei due; potrai passare all'altro in seguito.",
  "This server has the data": "Questo server ha i dati",
  "{me} is the main database. Quorvantis keeps a copy of it on another server.":
    "{me} è il database principale. Quorvantis ne mantiene una copia su un altro server.",
  "This server will hold the copy": "Questo server conterrà la copia",
  "{me} receives the data from the main server and stays up to date, ready to take over.":
    "{me} riceve i dati dal server principale e resta aggiornato, pronto a subentrare.",
  "{me} is behind NAT ({why}). That is fine: it connects out to the other server, which needs a public address.":
    "{me} è dietro NAT ({why}). Va bene così: si connette in uscita all'altro server, che deve avere un indirizzo pubblico.",
  "{me} accepts incoming connections ({why}). The other server can be at home or in an office behind NAT.":
    "{me} accetta connessioni in entrata ({why}). L'altro server può trovarsi a casa o in ufficio dietro NAT.",
  "Continue": "Continua",
  "Connect the two servers": "Collega i due server",
  "offline": "offline",
  "online": "online",
  "Continue with this server": "Continua con questo server",
  "{me} is already paired": "{me} è già abbinato",
  "Pick the server to use, or pair another one below.":
    "Scegli il server da usare, oppure abbinane un altro qui sotto.",
  "Server that will hold the copy": "Server che conterrà la copia",
  "Server with the data": "Server con i dati",
  "1. Install Quorvantis on the other server": "1. Installa Quorvantis sull'altro server",
  "Copy the quorvantis binary to it, then create its configuration. If that server is at home or in an office behind a router, keep the public_endpoint line.":
    "Copia su di esso il binario quorvantis, poi crea la sua configurazione. Se quel server si trova a casa o in ufficio dietro un router, mantieni la riga public_endpoint.",
  "2. Network": "2. Rete",
  "{me} is behind NAT, so the server that will hold the copy must accept incoming connections. If both are behind NAT, use Tailscale mode (transport: mode tailscale) on both.":
    "{me} è dietro NAT, quindi il server che conterrà la copia deve accettare connessioni in entrata. Se entrambi sono dietro NAT, usa la modalità Tailscale (transport: mode tailscale) su tutti e due.",
  "2. Let the other server reach {me}": "2. Consenti all'altro server di raggiungere {me}",
  "Encrypted tunnel packets arrive on UDP {port}. Pairing also needs TCP 9443 while a code is active; outside that nothing listens on it, everything else runs inside the tunnel.":
    "I pacchetti cifrati del tunnel arrivano sulla porta UDP {port}. L'abbinamento richiede anche TCP 9443 finché un codice è attivo; al di fuori di questo nulla è in ascolto su quella porta, tutto il resto passa nel tunnel.",
  "Works once and expires in {t}.": "Vale una sola volta e scade tra {t}.",
  "Waiting for the other server to pair with {me}": "In attesa che l'altro server si abbini a {me}",
  "3. Pair them": "3. Abbinali",
  "Create a token here. On the other server open its dashboard (ssh -L 8443:127.0.0.1:8443 that-server, then https://localhost:8443), choose Set up replication, This server will hold the copy, and paste the token. With the console this happens by itself.":
    "Crea qui un token. Sull'altro server apri la sua dashboard (ssh -L 8443:127.0.0.1:8443 quel-server, poi https://localhost:8443), scegli «Configura la replicazione», «Questo server conterrà la copia» e incolla il token. Con la console avviene da solo.",
  "Paste the token from the server with the data": "Incolla il token del server con i dati",
  "Paired with {name}": "Abbinato a {name}",
  "Paired with {name}. Bringing up the tunnel.": "Abbinato a {name}. Attivazione del tunnel.",
  "Or pair another server": "Oppure abbina un altro server",
  "Paste the pairing token": "Incolla il token di abbinamento",
  "On the server with the data, open the setup guide, choose This server has the data and create a pairing token. It contains that server's address and a one-time secret.":
    "Sul server con i dati apri la procedura guidata, scegli «Questo server ha i dati» e crea un token di abbinamento. Contiene l'indirizzo di quel server e un segreto monouso.",
  "Pairing token": "Token di abbinamento",
  "{me} is behind NAT: it will open the tunnel to the other server itself, so nothing needs to change on your router.":
    "{me} è dietro NAT: aprirà da solo il tunnel verso l'altro server, quindi sul router non serve cambiare nulla.",
  "{name} paired": "{name} abbinato",
  "Check MariaDB on both servers": "Controlla MariaDB su entrambi i server",
  "Replication needs the binary log, row format, GTID and a few safety settings. Fixable settings are written to 99-quorvantis.cnf; some take effect after a MariaDB restart.":
    "La replicazione richiede il binary log, il formato a righe, GTID e alcune impostazioni di sicurezza. Le impostazioni correggibili vengono scritte in 99-quorvantis.cnf; alcune hanno effetto dopo un riavvio di MariaDB.",
  "has the data": "ha i dati",
  "will hold the copy": "conterrà la copia",
  "Pair the servers first.": "Prima abbina i server.",
  "Could not reach {name}: {err}. Is its agent running and the tunnel up?":
    "Impossibile raggiungere {name}: {err}. Il suo agente è in esecuzione e il tunnel è attivo?",
  "Ready": "Pronto",
  "{n} problem to fix|{n} problems to fix": {
    one: "{n} problema da risolvere", many: "{n} problemi da risolvere", other: "{n} problemi da risolvere",
  },
  "Now {now}, needs {want}": "Ora {now}, richiesto {want}",
  "Advice, does not block replication": "Consiglio, non blocca la replicazione",
  "Fix {n} on {name}": "Correggi su {name} ({n})",
  "Saved. Restart MariaDB on {name}, then check again.": "Salvato. Riavvia MariaDB su {name}, poi controlla di nuovo.",
  "Fixed": "Risolto",
  "Settings marked for restart need: sudo systemctl restart mariadb":
    "Le impostazioni segnate per il riavvio richiedono: sudo systemctl restart mariadb",
  "Open the dashboard on {name} to fix these; the guide there has the same button.":
    "Per correggerli apri la dashboard su {name}; la procedura guidata lì ha lo stesso pulsante.",
  "Continue on {name}": "Continua su {name}",
  "The copy is pulled by the server that holds it, so the last steps run on {name}. Open its dashboard, choose Set up replication and This server will hold the copy; it will show what gets replaced and start the copy.":
    "La copia viene prelevata dal server che la conterrà, quindi gli ultimi passi avvengono su {name}. Apri la sua dashboard, scegli «Configura la replicazione» e «Questo server conterrà la copia»; mostrerà cosa viene sostituito e avvierà la copia.",
  "Asking {name} for the size of its data.": "Richiesta a {name} della dimensione dei suoi dati.",
  "Review the plan": "Rivedi il piano",
  "Could not build the plan: {err}": "Impossibile preparare il piano: {err}",
  "Copy from": "Copia da",
  "{name}: MariaDB {ver}, {n} database, about {size}|{name}: MariaDB {ver}, {n} databases, about {size}": {
    one: "{name}: MariaDB {ver}, {n} database, circa {size}",
    many: "{name}: MariaDB {ver}, {n} database, circa {size}",
    other: "{name}: MariaDB {ver}, {n} database, circa {size}",
  },
  "Into": "In",
  "{name}: MariaDB {ver}, data directory {dir}": "{name}: MariaDB {ver}, directory dei dati {dir}",
  "{free} (about {need} needed)": "{free} (ne servono circa {need})",
  "Databases copied": "Database copiati",
  "Start copying": "Avvia la copia",
  "Replace the data on {local} with {master}'s data. The current data directory is kept as a copy next to it.":
    "Sostituisci i dati su {local} con quelli di {master}. L'attuale directory dei dati viene conservata come copia accanto.",
  "Copy did not start: {err}": "La copia non è partita: {err}",
  "Fix the problems marked in red, then open this step again.":
    "Risolvi i problemi segnati in rosso, poi apri di nuovo questo passo.",
  "Copying the data": "Copia dei dati in corso",
  "A consistent snapshot is streamed through the tunnel, unpacked next to the data directory, swapped in and replication starts from the exact transaction of the snapshot. The main server keeps running and writing the whole time.":
    "Uno snapshot coerente viene trasmesso attraverso il tunnel, estratto accanto alla directory dei dati e messo al suo posto, e la replicazione parte dalla transazione esatta dello snapshot. Il server principale continua a funzionare e a scrivere per tutto il tempo.",
  "Back to the plan": "Torna al piano",
  "The copy failed; the previous data was kept. The log above says where it stopped.":
    "La copia non è riuscita; i dati precedenti sono stati conservati. Il log qui sopra indica dove si è fermata.",
  "{replica} is now a live copy of {master}.": "{replica} ora è una copia in tempo reale di {master}.",
  "Every change on {master} reaches {replica} within moments. The dashboard shows how many transactions {replica} is missing (normally 0), the network path and the replica guard, which checks every minute that the copy only contains what came from {master}.":
    "Ogni modifica su {master} raggiunge {replica} in pochi istanti. La dashboard mostra quante transazioni mancano a {replica} (di norma 0), il percorso di rete e il guardiano della replica, che controlla ogni minuto che la copia contenga solo ciò che arriva da {master}.",
  "Open the dashboard": "Apri la dashboard",

  // ---- history tab: state, errors and markers --------------------------------------
  "every day": "ogni giorno",
  "every {n} days": "ogni {n} giorni",
  "{n} full copy|{n} full copies": {
    one: "{n} copia completa", many: "{n} copie complete", other: "{n} copie complete",
  },
  "{n} day|{n} days": { one: "{n} giorno", many: "{n} giorni", other: "{n} giorni" },
  "{n} hour|{n} hours": { one: "{n} ora", many: "{n} ore", other: "{n} ore" },
  "The history of this server needs at least {size}: two full copies and the binary log between them.":
    "La cronologia di questo server richiede almeno {size}: due copie complete e il binary log tra di esse.",
  "The disk has only {size} free.": "Sul disco sono liberi solo {size}.",
  "The history is being kept: stop it before removing what is kept.":
    "La cronologia è attiva: fermala prima di rimuovere ciò che è conservato.",
  "The history is being kept: stop it before choosing another place (what is kept stays where it is).":
    "La cronologia è attiva: fermala prima di scegliere un altro posto (ciò che è conservato resta dov'è).",
  "There is a second MariaDB from an earlier going back: remove it first.":
    "Esiste una seconda istanza MariaDB da un ritorno indietro precedente: rimuovila prima.",
  "That moment is older than the oldest full copy that is kept.":
    "Quel momento è precedente alla copia completa più vecchia conservata.",
  "That moment belongs to an older chain of the history, which this page cannot go back to; the manual says how to do it by hand.":
    "Quel momento appartiene a una catena più vecchia della cronologia, a cui questa pagina non può tornare; il manuale spiega come farlo a mano.",
  "That moment is in the future.": "Quel momento è nel futuro.",
  "The second MariaDB needs about {need} in {dir}, and {free} is free.":
    "La seconda istanza MariaDB richiede circa {need} in {dir}, e ne sono liberi {free}.",
  "{tool} is not installed on that server.": "{tool} non è installato su quel server.",
  "A marker needs a name.": "Un marcatore deve avere un nome.",
  "The name of a marker is at most 80 characters.": "Il nome di un marcatore può avere al massimo 80 caratteri.",
  "Give the whole path, starting with /.": "Indica il percorso completo, che inizia con /.",
  "{dir} does not exist on that server: make the directory first.":
    "{dir} non esiste su quel server: crea prima la directory.",
  "{dir} is not a directory.": "{dir} non è una directory.",
  "{dir} is inside MariaDB's data directory ({data}): MariaDB would take it for a database.":
    "{dir} si trova nella directory dei dati di MariaDB ({data}): MariaDB la scambierebbe per un database.",
  "The agent cannot write to {dir}: {why}": "L'agente non può scrivere in {dir}: {why}",
  "The history needs a directory of its own, not /.": "La cronologia richiede una directory tutta sua, non /.",
  "The disk allowed for the history ({budget}) does not hold another full copy ({used} used). The copies that are there stay; raise the budget to go on.":
    "Lo spazio su disco concesso alla cronologia ({budget}) non basta per un'altra copia completa ({used} usati). Le copie presenti restano; aumenta il budget per proseguire.",
  "The disk allowed for the history ({budget}) is used up by one copy and its binary log. Nothing more is kept until the budget is raised or the next copy replaces this one.":
    "Lo spazio su disco concesso alla cronologia ({budget}) è occupato da una copia e dal suo binary log. Non si conserva altro finché il budget non viene aumentato o la copia successiva non sostituisce questa.",
  "The disk allowed for the history ({budget}) is used up, and the oldest copy is held by a pinned marker. Lift the pin or raise the budget.":
    "Lo spazio su disco concesso alla cronologia ({budget}) è esaurito e la copia più vecchia è trattenuta da un marcatore fissato. Togli il fissaggio o aumenta il budget.",
  "The full copy did not finish: {why}": "La copia completa non si è conclusa: {why}",
  "The binary log of the server cannot be read: {why}": "Impossibile leggere il binary log del server: {why}",
  "before the role switch": "prima dello scambio di ruoli",
  "before going back": "prima di tornare indietro",
  "before the update to {version}": "prima dell'aggiornamento a {version}",
  "History: needs a look": "Cronologia: da controllare",
  "History: back to {when}": "Cronologia: indietro fino al {when}",
  "History: the first copy is being taken": "Cronologia: prima copia in corso",
  "Measuring…": "Misurazione…",
  "The history is not being kept. Choose the disk for it below and turn it on.":
    "La cronologia non è attiva. Scegli qui sotto il disco e attivala.",
  "Kept from before in {dir}: {copies}, {size}.": "Conservato in precedenza in {dir}: {copies}, {size}.",
  "The copies and the binary log in {dir} will be deleted; there is no going back to what they held. The markers stay.":
    "Le copie e il binary log in {dir} verranno eliminati; non sarà più possibile tornare a ciò che contenevano. I marcatori restano.",
  "Yes, remove": "Sì, rimuovi",
  "Remove what is kept": "Rimuovi ciò che è conservato",
  "Nothing to go back to yet.": "Non c'è ancora nulla a cui tornare.",
  "You can go back to {when}.": "Puoi tornare indietro fino al {when}.",
  "The first full copy is being taken.": "È in corso la prima copia completa.",
  "Kept on {name}, the replica, in {dir}.": "Conservata su {name}, la replica, in {dir}.",
  "Kept in {dir}.": "Conservata in {dir}.",
  "Production was put back to an earlier moment, so the history started a new chain with a new full copy. The chain before it is still kept: its markers below can be gone back to, as long as the budget holds its copies.":
    "La produzione è stata riportata a un momento precedente, quindi la cronologia ha iniziato una nuova catena con una nuova copia completa. La catena precedente è ancora conservata: puoi tornare ai suoi marcatori qui sotto finché il budget ne contiene le copie.",
  "The chain of binary log files broke and a new one was started with a new full copy: what is older can no longer be continued from.":
    "La catena dei file di binary log si è interrotta e ne è stata avviata una nuova con una nuova copia completa: da ciò che è più vecchio non si può più proseguire.",
  "{used} of {budget} used: {copies} {csize}, binary log {lsize}.":
    "Usati {used} di {budget}: {copies} {csize}, binary log {lsize}.",
  "The binary log is kept up to {when}: every minute the agent adds what MariaDB has written since, also from the file it is still writing.":
    "Il binary log è conservato fino al {when}: ogni minuto l'agente aggiunge ciò che MariaDB ha scritto nel frattempo, anche dal file che sta ancora scrivendo.",
  "A full copy is being taken: {done} of about {all} written.":
    "Copia completa in corso: scritti {done} di circa {all}.",
  "A full copy is being taken: {done} written.": "Copia completa in corso: scritti {done}.",
  "Next full copy: {when} ({every}).": "Prossima copia completa: {when} ({every}).",
  "Full copy": "Copia completa",
  "Size": "Dimensione",
  "Before compression": "Prima della compressione",
  "Took": "Durata",
  "Place in the binary log": "Posizione nel binary log",
  "Nothing more will be kept; what is kept stays in the directory.":
    "Non verrà conservato altro; ciò che è conservato resta nella directory.",
  "Yes, stop": "Sì, ferma",
  "Take a full copy now": "Fai ora una copia completa",
  "Stop keeping the history": "Ferma la cronologia",
  "Markers": "Marcatori",
  "A marker names a moment to go back to, for example just before a deploy. It costs no disk. A pinned marker keeps the history that reaches it from being dropped.":
    "Un marcatore dà un nome a un momento a cui tornare, per esempio subito prima di un deploy. Non occupa disco. Un marcatore fissato impedisce che venga eliminata la cronologia che lo raggiunge.",
  "before the deploy": "prima del deploy",
  "Name of the marker": "Nome del marcatore",
  "Mark this moment": "Segna questo momento",
  "made on {name}": "creato su {name}",
  "automatic": "automatico",
  "not yet fetched by the server that keeps the history": "non ancora prelevato dal server che conserva la cronologia",
  "older than what is kept": "più vecchio di ciò che è conservato",
  "from before production was put back": "di prima del ripristino della produzione",
  "Go back to here": "Torna a questo punto",
  "Lift the pin": "Togli il fissaggio",
  "Pin": "Fissa",
  "pinned": "fissato",

  // ---- history tab: going back and putting production back -------------------------
  "on {name}": "su {name}",
  "on this server": "su questo server",
  "Go back": "Torna indietro",
  "unpacking the full copy": "estrazione della copia completa",
  "making the copy consistent": "resa coerente della copia",
  "starting the second MariaDB": "avvio della seconda istanza MariaDB",
  "applying the binary log up to the moment": "applicazione del binary log fino al momento scelto",
  "removing it": "rimozione",
  "the marker “{name}” ({when})": "il marcatore «{name}» del {when}",
  "A second MariaDB with the database as of {what} is ready {where}.":
    "È pronta {where} una seconda istanza MariaDB con il database com'era al momento scelto ({what}).",
  "Going back to {what} did not work: {why}": "Il ritorno al momento scelto ({what}) non è riuscito: {why}",
  "The second MariaDB with the database as of {what} is no longer running.":
    "La seconda istanza MariaDB con il database com'era al momento scelto ({what}) non è più in esecuzione.",
  "Building the database as of {what}: {phase}.":
    "Ricostruzione del database com'era al momento scelto ({what}): {phase}.",
  "It stops exactly after the marker's transaction.": "Si ferma esattamente dopo la transazione del marcatore.",
  "It stops at that second: transactions of the second itself are not in it.":
    "Si ferma a quel secondo: le transazioni di quel secondo stesso non sono incluse.",
  "Reach it on that server, then take what you need:": "Raggiungila su quel server, poi prendi ciò che ti serve:",
  "It listens on no network port, runs no replication and no events, and production is not touched. It uses disk and some memory until you remove it.":
    "Non è in ascolto su alcuna porta di rete, non esegue replicazione né eventi, e la produzione non viene toccata. Occupa disco e un po' di memoria finché non la rimuovi.",
  "A second MariaDB is being built next to production from a full copy and the binary log. Production is not touched.":
    "Accanto alla produzione si sta costruendo una seconda istanza MariaDB da una copia completa e dal binary log. La produzione non viene toccata.",
  "Stop it and remove its files": "Fermala e rimuovi i suoi file",
  "The moment to go back to": "Il momento a cui tornare",
  "Build the database as of that moment": "Ricostruisci il database com'era in quel momento",
  "A second MariaDB is started {where}, next to production, with the database as it was at the moment you choose: to pull out a table or a row, or to look. Production is not touched.":
    "Viene avviata {where}, accanto alla produzione, una seconda istanza MariaDB con il database com'era nel momento che scegli: per recuperare una tabella o una riga, o per dare un'occhiata. La produzione non viene toccata.",
  "Or use “Go back to here” at a marker below. While it is there it needs about {size} of disk beside the history. Once it is ready you can also put production itself back to that moment.":
    "Oppure usa «Torna a questo punto» su un marcatore qui sotto. Finché esiste richiede circa {size} di disco oltre alla cronologia. Quando è pronta puoi riportare a quel momento anche la produzione stessa.",
  "Put production back to this moment": "Riporta la produzione a questo momento",
  "Both servers get the database as of {what}. Look at the second MariaDB first: what it holds is what production will hold.":
    "Entrambi i server ricevono il database com'era al momento scelto ({what}). Guarda prima la seconda istanza MariaDB: ciò che contiene è ciò che conterrà la produzione.",
  "Put production back…": "Riporta indietro la produzione…",
  "Put production back now": "Riporta indietro la produzione ora",
  "{master} blocks writes now and accepts them again only when it holds the earlier data. Applications that write to it wait that long: about as long as copying the whole database from one server to the other.":
    "{master} blocca subito le scritture e le accetta di nuovo solo quando contiene i dati precedenti. Le applicazioni che vi scrivono attendono altrettanto: circa il tempo di copiare l'intero database da un server all'altro.",
  "Everything written after that moment leaves production. It is kept: a full copy in the history under the pinned marker “before going back”, the transactions as SQL on {master}, and both servers' present data directories next to the new ones.":
    "Tutto ciò che è stato scritto dopo quel momento esce dalla produzione. Viene conservato: una copia completa nella cronologia sotto il marcatore fissato «prima di tornare indietro», le transazioni come SQL su {master} e le attuali directory dei dati di entrambi i server accanto a quelle nuove.",
  "To undo this, go back to the marker “before going back” and put production back to it the same way.":
    "Per annullare, torna al marcatore «prima di tornare indietro» e riporta la produzione a quel punto nello stesso modo.",
  "Type the name of the master ({name}) to confirm": "Scrivi il nome del master ({name}) per confermare",
  "Do not switch the roles back: {replica} stays the master afterwards":
    "Non riscambiare i ruoli: {replica} resta poi il master",
  "Production is being put back to an earlier moment…": "La produzione viene riportata a un momento precedente…",
  "{master} blocks writes meanwhile. Nothing to do here: the steps appear below as they happen. MariaDB on this server restarts once on the way.":
    "{master} nel frattempo blocca le scritture. Nessun intervento necessario: i passi compaiono qui sotto man mano. MariaDB su questo server si riavvia una volta durante il processo.",
  "Putting production back did not go through": "Il ripristino della produzione non è andato a buon fine",
  "Production was put back to the earlier moment": "La produzione è stata riportata al momento precedente",
  "Both servers hold the earlier data, and {master} is the master again; this server replicates from it.":
    "Entrambi i server contengono i dati precedenti e {master} è di nuovo il master; questo server replica da esso.",
  "This server took the earlier data and became the master; {master} copies the data from it by itself, and its page shows how far that is.":
    "Questo server ha preso i dati precedenti ed è diventato il master; {master} copia da solo i dati da esso, e la sua pagina mostra a che punto è.",
  "Kept of what was left behind: a full copy under the pinned marker “before going back” (going back to it undoes this), the transactions as SQL on {master}, and both servers' former data directories next to the new ones.":
    "Di ciò che è uscito dalla produzione si conservano: una copia completa sotto il marcatore fissato «prima di tornare indietro» (tornarci annulla questa operazione), le transazioni come SQL su {master} e le precedenti directory dei dati di entrambi i server accanto a quelle nuove.",
  "Hide this": "Nascondi",

  // ---- history tab: sizing the disk for history ------------------------------------
  "Full copies of the replica's data and its binary log, kept under a budget of disk, so the database as it was at any moment of the last days can be rebuilt, down to one transaction.":
    "Copie complete dei dati della replica e il suo binary log, conservati entro un budget di disco, così da poter ricostruire il database com'era in qualsiasi momento degli ultimi giorni, fino alla singola transazione.",
  "Disk for history": "Disco per la cronologia",
  "Could not measure this server: {err}": "Impossibile misurare questo server: {err}",
  "Measured on {name}, the replica: the history is kept there, so the master carries none of the work.":
    "Misurato su {name}, la replica: la cronologia è conservata lì, quindi il master non ne sostiene alcun carico.",
  "One full copy": "Una copia completa",
  "{raw} before compression, as the last copy came out": "{raw} prima della compressione, secondo l'ultima copia",
  "Free space": "Spazio libero",
  "Data and indexes": "Dati e indici",
  "one full copy before compression": "una copia completa prima della compressione",
  "Binary log per day": "Binary log al giorno",
  "busiest day {size}, measured over {span} since this server started replicating":
    "giorno più intenso {size}, misurato su {span} da quando questo server replica",
  "busiest day {size}, measured over {span}": "giorno più intenso {size}, misurato su {span}",
  "not measured yet": "non ancora misurato",
  "on the disk that holds MariaDB's data": "sul disco che contiene i dati di MariaDB",
  "on a disk of its own, apart from MariaDB's data": "su un disco a sé, separato dai dati di MariaDB",
  "The history is kept in {dir}.": "La cronologia è conservata in {dir}.",
  "The history would be kept in {dir}.": "La cronologia verrebbe conservata in {dir}.",
  "The history would be kept in {dir} (the default place).":
    "La cronologia verrebbe conservata in {dir} (il posto predefinito).",
  "Change": "Cambia",
  "To choose another place, stop keeping the history first; what is kept stays where it is.":
    "Per scegliere un altro posto, ferma prima la cronologia; ciò che è conservato resta dov'è.",
  "That is the disk that holds MariaDB's data: if the disk is lost, the history goes with it, and copies compete with the database for the disk. A directory on another disk is the better place.":
    "È il disco che contiene i dati di MariaDB: se il disco va perso, la cronologia se ne va con lui, e le copie competono con il database per il disco. Una directory su un altro disco è il posto migliore.",
  "Directory on this server, for example on another disk. It has to exist already.":
    "Directory su questo server, per esempio su un altro disco. Deve già esistere.",
  "Use this directory": "Usa questa directory",
  "Back to the default": "Torna al predefinito",
  "Not enough for the first copies.": "Non basta per le prime copie.",
  "Going back at all takes {size} with a full copy {every}.":
    "Per poter tornare indietro servono {size} con una copia completa {every}.",
  "{days} if every day were like the busiest one.": "{days} se ogni giorno fosse come il più intenso.",
  "The same even if every day were like the busiest one.": "Lo stesso anche se ogni giorno fosse come il più intenso.",
  "{copies}: {csize}. Binary log: {lsize}. Unused: {free}.":
    "{copies}: {csize}. Binary log: {lsize}. Inutilizzato: {free}.",
  "A year back or more": "Un anno indietro o più",
  "About {days} back": "Circa {days} indietro",
  "binary log": "binary log",
  "unused": "inutilizzato",
  "Change to {budget}, a full copy {every}": "Cambia in {budget}, una copia completa {every}",
  "Keep the history: {budget}, a full copy {every}": "Attiva la cronologia: {budget}, una copia completa {every}",
  "What a window costs": "Quanto costa una finestra",
  "Back": "Indietro",
  "Full copies": "Copie complete",
  "Binary log": "Binary log",
  "Together": "Totale",
  "If every day were the busiest": "Se ogni giorno fosse il più intenso",
  "Rows in grey do not fit the disk chosen above.": "Le righe in grigio non rientrano nel disco scelto sopra.",
  "A full copy is counted at the size of the last one.": "Una copia completa è calcolata sulla dimensione dell'ultima.",
  "A full copy is counted at {c}% of the data, an assumption until the first copy is taken.":
    "Una copia completa è calcolata al {c}% dei dati, un'ipotesi finché non viene fatta la prima copia.",
  "The binary log is counted at {l}% of its size, measured on this replica's replication stream.":
    "Il binary log è calcolato al {l}% della sua dimensione, misurato sul flusso di replicazione di questa replica.",
  "The binary log is counted at {l}% of its size, an assumption until this server has a number of its own.":
    "Il binary log è calcolato al {l}% della sua dimensione, un'ipotesi finché questo server non ha un valore proprio.",
  "A restore next to production needs {size} more while it lasts: one copy unpacked. It is counted beside the disk for history.":
    "Un ripristino accanto alla produzione richiede altri {size} finché dura: una copia estratta. È calcolato a parte rispetto al disco per la cronologia.",
  "How often a full copy is taken does not change how exactly you can go back, only how long a restore takes and how much disk the copies use.":
    "La frequenza delle copie complete non cambia la precisione con cui puoi tornare indietro, solo la durata di un ripristino e lo spazio occupato dalle copie.",

  // ---- console page: header and the password gate -------------------------------
  "Add server": "Aggiungi server",
  "New replication": "Nuova replicazione",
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
    "Il programma di installazione pone alcune domande, prepara MariaDB per la replicazione e alla fine mostra un codice per la console.",
  "Already installed?": "Già installato?",
  "Print a new code on the server; it works once, for 10 minutes.": "Genera un nuovo codice sul server; vale una sola volta, per 10 minuti.",
  "Paste the code here.": "Incolla qui il codice.",
  "Start with servers that have a public address. A server behind NAT (at home, in an office) is added through the server it replicates with.":
    "Inizia dai server con un indirizzo pubblico. Un server dietro NAT (a casa, in ufficio) si aggiunge tramite il server con cui replica.",
  "Asking the servers": "Interrogazione dei server",
  "Arrows show replication from source to copy; click one to open that pair. The bottom row lists servers that do not replicate.":
    "Le frecce mostrano la replicazione dall'origine alla copia; fai clic su una freccia per aprire la coppia. La riga in basso elenca i server che non replicano.",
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
    "Rimuovere {name} da questa console? La replicazione non viene toccata; potrai aggiungerlo di nuovo con un nuovo codice.",
  "{name} removed": "{name} rimosso",
  "Site files": "File del sito",
  "{n} directory, copying now|{n} directories, copying now": {
    one: "{n} directory, copia in corso", many: "{n} directory, copia in corso", other: "{n} directory, copia in corso",
  },
  "{n} directory, as of {time}|{n} directories, as of {time}": {
    one: "{n} directory, aggiornata alle {time}", many: "{n} directory, aggiornate alle {time}", other: "{n} directory, aggiornate alle {time}",
  },
  "{n} directory, not all copied yet|{n} directories, not all copied yet": {
    one: "{n} directory, non ancora copiata del tutto", many: "{n} directory, non ancora tutte copiate",
    other: "{n} directory, non ancora tutte copiate",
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
  "{d} already replicates from {m}. Starting again replaces that.": "{d} replica già da {m}. Ricominciare sostituisce quella replicazione.",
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

  // ---- texts the agent sends: MariaDB checks and the copy plan ---------------------
  "Binary log enabled": "Binary log attivo",
  "Row-based binary log format": "Formato del binary log a righe",
  "Strict GTID mode": "Modalità GTID rigorosa",
  "Unique server_id": "server_id univoco",
  "Replicated changes written to the binary log": "Modifiche replicate scritte nel binary log",
  "Durable commits": "Commit durevoli",
  "Not enough free space on {local}: {free} free, about {need} needed":
    "Spazio libero insufficiente su {local}: liberi {free}, ne servono circa {need}",
  "Free space in {dir} or move the data directory to a larger disk":
    "Libera spazio in {dir} o sposta la directory dei dati su un disco più grande",
  "MariaDB {lver} on {local} is older than {mver} on {master}; a replica must not be older than its master":
    "MariaDB {lver} su {local} è più vecchia di {mver} su {master}; una replica non deve essere più vecchia del suo master",
  "Upgrade MariaDB on {local} to {mver} or newer": "Aggiorna MariaDB su {local} alla versione {mver} o successiva",
  "MariaDB on {local} is newer than on {master}; after a later switch of roles the older server would replicate from the newer one":
    "MariaDB su {local} è più recente che su {master}; dopo un futuro scambio di ruoli il server più vecchio replicherebbe da quello più nuovo",
  "Upgrade {master} to the same version when convenient": "Quando ti è comodo, aggiorna {master} alla stessa versione",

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
    "questo è un codice di abbinamento per la replicazione, non per la console. Sul server esegui: sudo quorvantis console-code",

  // ---- messages sent by the agents and the console (message records) -----------------------
  "Replica is in sync": "La replica è sincronizzata",
  "Replication stopped on {replica}: error {code}": "Replicazione interrotta su {replica}: errore {code}",
  "Replica is {n} transaction behind|Replica is {n} transactions behind": {
    one: "La replica ha {n} transazione in arretrato", many: "La replica ha {n} transazioni in arretrato",
    other: "La replica ha {n} transazioni in arretrato",
  },
  "{a} and {b} are already paired for replication": "{a} e {b} sono già abbinati per la replicazione",
  "{a} cannot reach {b} directly (behind NAT or a firewall), trying the other way":
    "{a} non raggiunge {b} direttamente (dietro NAT o un firewall), si prova nella direzione opposta",
  "{a} connected to {b} and they exchanged keys": "{a} si è connesso a {b} e i due si sono scambiati le chiavi",
  "The tunnel between them is up": "Il tunnel tra i due è attivo",
};

// ---- pair view, Roles, Network and Settings tabs --------------------------------
Object.assign(QV_DICT.it, {
  "No transactions yet": "Ancora nessuna transazione",
  "Transaction no. {n}": "Transazione n. {n}",
  "no. {n} (stream {d})": "n. {n} (flusso {d})",
  "Reconnecting to {name}": "Riconnessione a {name}",
  "Replication stopped with an error": "La replicazione si è fermata con un errore",
  "Both replication threads are not running": "Entrambi i thread di replicazione sono fermi",
  "The IO thread is not running": "Il thread IO è fermo",
  "The SQL thread is not running": "Il thread SQL è fermo",
  "Cannot reach {name}: position unknown": "{name} non raggiungibile: posizione sconosciuta",
  "In sync, but the replica has writes of its own": "Sincronizzata, ma la replica ha scritture proprie",
  "In sync": "Sincronizzata",
  "Catching up: {n} transaction to apply|Catching up: {n} transactions to apply": {
    one: "In recupero: {n} transazione da applicare", many: "In recupero: {n} transazioni da applicare", other: "In recupero: {n} transazioni da applicare" },
  "{other} does not answer, so how much {replica} is missing cannot be measured right now. Replication itself may still be running.":
    "{other} non risponde, quindi ora non si può misurare quanto manca a {replica}. La replicazione in sé potrebbe essere ancora attiva.",
  "{replica} is not receiving or not applying changes. Until this is fixed the gap grows with every write on {master}.":
    "{replica} non riceve o non applica le modifiche. Finché non si risolve, il divario cresce a ogni scrittura su {master}.",
  "{replica} has every transaction {master} has written. If {master} failed now, no data would be lost.":
    "{replica} ha tutte le transazioni scritte da {master}. Se {master} si guastasse ora, non si perderebbe alcun dato.",
  ", catching up at about {rate} per second": ", recupera circa {rate} al secondo",
  "If {master} failed now, the last transaction would be missing on {replica}{eta}.|If {master} failed now, the last {n} transactions would be missing on {replica}{eta}.": {
    one: "Se {master} si guastasse ora, a {replica} mancherebbe l'ultima transazione{eta}.",
    many: "Se {master} si guastasse ora, a {replica} mancherebbero le ultime {n} transazioni{eta}.",
    other: "Se {master} si guastasse ora, a {replica} mancherebbero le ultime {n} transazioni{eta}." },
  "This node is not replicating yet. The setup guide pairs it with another server, checks both MariaDB servers and copies the data.":
    "Questo nodo non replica ancora. La procedura guidata lo abbina a un altro server, controlla entrambi i server MariaDB e copia i dati.",
  "GTID {pos} (domain-server-number)": "GTID {pos} (dominio-server-numero)",
  "none": "nessuno",
  "Production is being put back to an earlier moment": "La produzione viene riportata a un momento precedente",
  "This node gets the earlier data from its replica and continues by itself.": "Questo nodo riceve i dati precedenti dalla sua replica e prosegue da solo.",
  "Paired, not replicating yet": "Abbinato, non ancora in replicazione",
  "Not paired with another node yet": "Non ancora abbinato a un altro nodo",
  "Seed a replica below to start protecting this data.": "Inizializza una replica qui sotto per iniziare a proteggere questi dati.",
  "Pair this node with another Quorvantis agent below.": "Abbina qui sotto questo nodo a un altro agente Quorvantis.",
  "This node replicates from {name}": "Questo nodo replica da {name}",
  "{name} replicates from this node": "{name} replica da questo nodo",
  "Master, this node": "Master, questo nodo",
  "Master": "Master",
  "{rate} new per second": "{rate} nuove al secondo",
  "Replica, this node": "Replica, questo nodo",
  "Replica": "Replica",
  "{rate} applied per second": "{rate} applicate al secondo",
  "transaction behind|transactions behind": { one: "transazione in arretrato", many: "transazioni in arretrato", other: "transazioni in arretrato" },
  "Seconds behind: {n}": "Secondi di ritardo: {n}",
  "Seconds behind: unknown": "Secondi di ritardo: sconosciuti",
  "Tunnel round trip: {ms}": "RTT del tunnel: {ms}",
  "Tunnel: no answer": "Tunnel: nessuna risposta",
  "{replica} wrote {n} transaction of its own ({gtid})|{replica} wrote {n} transactions of its own ({gtid})": {
    one: "{replica} ha scritto {n} transazione propria ({gtid})", many: "{replica} ha scritto {n} transazioni proprie ({gtid})",
    other: "{replica} ha scritto {n} transazioni proprie ({gtid})" },
  "They are automatic TRUNCATEs of MEMORY tables after a restart; the replica guard removes them within a minute.":
    "Sono TRUNCATE automatici di tabelle MEMORY dopo un riavvio; il guardiano della replica li rimuove entro un minuto.",
  "They are automatic TRUNCATEs of MEMORY tables and harmless, but were kept because {why}.":
    "Sono TRUNCATE automatici e innocui di tabelle MEMORY, ma sono stati tenuti perché {why}.",
  "They were not removed because {why}.": "Non sono stati rimossi perché {why}.",
  "they change real data": "modificano dati reali",
  "Open the dashboard on {name} for details.": "Per i dettagli apri la dashboard su {name}.",
  "A replica should only contain what came from the master. Writes of its own make a later switchover unsafe.":
    "Una replica dovrebbe contenere solo ciò che arriva dal master. Le scritture proprie rendono rischioso un successivo scambio di ruoli.",
  "The data on {replica} is replaced with a fresh copy of {master}. The current data directory is kept next to the new one. {master} keeps working.":
    "I dati su {replica} vengono sostituiti con una copia aggiornata di {master}. L'attuale directory dei dati resta accanto a quella nuova. {master} continua a lavorare.",
  "Copy again from {name}": "Copia di nuovo da {name}",
  "Yes, replace this replica's data": "Sì, sostituisci i dati di questa replica",
  "The copy has started. This page shows the pair again when it is done.": "La copia è partita. Al termine questa pagina mostrerà di nuovo la coppia.",
  "Transactions behind": "Transazioni in arretrato",
  "Counted from GTID positions on both nodes, so host clocks do not matter.": "Contate dalle posizioni GTID di entrambi i nodi, quindi gli orologi degli host non contano.",
  "Throughput": "Throughput",
  "Transactions per second written on the master and applied on the replica. Peaks can differ because the two servers are measured a moment apart and a replica applies a backlog in one go, but both add up over time.":
    "Transazioni al secondo scritte sul master e applicate sulla replica. I picchi possono differire perché i due server vengono misurati in momenti leggermente diversi e una replica applica l'arretrato in un colpo solo, ma nel tempo i totali coincidono.",
  "Written": "Scritte",
  "Applied": "Applicate",
  "Show the last 30 samples as a table": "Mostra gli ultimi 30 campioni in tabella",
  "behind": "in arretrato",
  "per second": "al secondo",
  "{series}, last {n} minutes": "{series}, ultimi {n} minuti",
  "Waiting for data": "In attesa di dati",
  "unknown": "sconosciuto",
  "Time": "Orario",
  "Seconds behind": "Secondi di ritardo",
  "Written/s": "Scritte/s",
  "Applied/s": "Applicate/s",
  "Tunnel ms": "Tunnel ms",
  "Also on this server": "Anche su questo server",
  "MariaDB configuration": "Configurazione di MariaDB",
  "Replication": "Replicazione",
  "Receiving from {name}": "Ricezione da {name}",
  "Connected": "Connesso",
  "Not connected": "Non connesso",
  "Applying on {name}": "Applicazione su {name}",
  "Running": "In esecuzione",
  "Stopped": "Fermo",
  "Missing on the replica": "Mancanti sulla replica",
  "Unknown": "Sconosciuto",
  "Nothing": "Niente",
  "Under a second": "Meno di un secondo",
  "{n} s behind": "{n} s di ritardo",
  "Last on {name}": "Ultima su {name}",
  "IO thread state": "Stato del thread IO",
  "Master GTID": "GTID del master",
  "Replica GTID": "GTID della replica",
  "empty": "vuoto",
  "This node accepts writes": "Questo nodo accetta scritture",
  "No (read only)": "No (sola lettura)",
  "Yes": "Sì",
  "This node's server_id": "server_id di questo nodo",
  "This node's binlog GTID": "GTID del binlog di questo nodo",
  "This node's applied GTID": "GTID applicato da questo nodo",
  "Tunnel address": "Indirizzo nel tunnel",
  "Technical details": "Dettagli tecnici",
  "Replica guard": "Guardiano della replica",
  "Checks every minute that this replica only contains what came from the master.": "Controlla ogni minuto che questa replica contenga solo ciò che arriva dal master.",
  "Nothing to do: the replica only contains what came from the master.": "Nessun intervento necessario: la replica contiene solo ciò che arriva dal master.",
  "Seed this node as a replica": "Inizializza questo nodo come replica",
  "Copies a consistent snapshot of the master over the tunnel, swaps it in and starts replication from the snapshot's GTID. The current data directory is kept next to the new one.":
    "Copia uno snapshot coerente del master attraverso il tunnel, lo mette al posto dei dati attuali e avvia la replicazione dal GTID dello snapshot. L'attuale directory dei dati resta accanto a quella nuova.",
  "Replace this node's MariaDB data": "Sostituisci i dati MariaDB di questo nodo",
  "Start seeding": "Avvia l'inizializzazione",
  "Seed again": "Inizializza di nuovo",
  "Seeding from {name} started": "Inizializzazione da {name} avviata",
  "Seeding did not start: {err}": "L'inizializzazione non è partita: {err}",
  "Prepare": "Preparazione",
  "Copy snapshot": "Copia dello snapshot",
  "Apply redo log": "Applicazione del redo log",
  "Swap data directory": "Scambio della directory dei dati",
  "Start replication": "Avvio della replicazione",
  "Replicating": "Replicazione attiva",
  "{got} of about {all}, {wire} over the network": "{got} di circa {all}, {wire} in rete",
  "Internet": "Internet",
  "Quorvantis tunnel": "Tunnel Quorvantis",
  "Tailscale": "Tailscale",
  "VPN": "VPN",
  "Containers": "Container",
  "Local network": "Rete locale",
  "Loopback": "Loopback",
  "Other": "Altro",
  "within a second": "entro un secondo",
  "{v} s ahead": "{v} s avanti",
  "{v} s behind": "{v} s indietro",
  "Network path": "Percorso di rete",
  "tunnel": "tunnel",
  "encrypted tunnel: control plane, heartbeat, MariaDB 3306": "tunnel cifrato: controllo, heartbeat, MariaDB 3306",
  "Waiting for the other node": "In attesa dell'altro nodo",
  "Its network details arrive with the next status update.": "I suoi dettagli di rete arrivano con il prossimo aggiornamento di stato.",
  "announced as {ep}": "annunciato come {ep}",
  "private address, behind NAT": "indirizzo privato, dietro NAT",
  "accepts incoming connections": "accetta connessioni in ingresso",
  "Router with NAT": "Router con NAT",
  "how {name} sees it": "come lo vede {name}",
  "address not known yet": "indirizzo non ancora noto",
  "{name} learns it from the first packet": "{name} lo scopre dal primo pacchetto",
  "UDP {port}": "UDP {port}",
  "WireGuard packets, encrypted": "pacchetti WireGuard, cifrati",
  "{nat} is behind NAT, so it opens the tunnel to {pub} and keeps it open with a packet every 25 s. No port forwarding is needed on {nat}'s router.":
    "{nat} è dietro NAT, quindi apre lui il tunnel verso {pub} e lo tiene aperto con un pacchetto ogni 25 s. Sul router di {nat} non serve alcun inoltro di porte.",
  "Both nodes are behind NAT: the built-in tunnel needs one public side. Use Tailscale mode or a public endpoint.":
    "Entrambi i nodi sono dietro NAT: il tunnel integrato ha bisogno di un lato pubblico. Usa la modalità Tailscale o un endpoint pubblico.",
  "Last handshake {ago} ago; {rx} received and {tx} sent by this node.": "Ultimo handshake {ago} fa; questo nodo ha ricevuto {rx} e inviato {tx}.",
  "kernel {v}": "kernel {v}",
  "up {d} d {h} h": "attivo da {d} g {h} h",
  "up {h} h {m} min": "attivo da {h} h {m} min",
  "System details not reported": "Dettagli del sistema non comunicati",
  "no address": "nessun indirizzo",
  "{name}, this node": "{name}, questo nodo",
  "NTP synced": "sincronizzato con NTP",
  "clock not synced (no NTP)": "orologio non sincronizzato (niente NTP)",
  "clock {off} of this node": "orologio {off} rispetto a questo nodo",
  "{n} other interface not used by Quorvantis|{n} other interfaces not used by Quorvantis": {
    one: "{n} altra interfaccia non usata da Quorvantis", many: "{n} altre interfacce non usate da Quorvantis", other: "{n} altre interfacce non usate da Quorvantis" },
  "{a} and {b} use different time zones: {za} and {zb}. Their logs show the same moment {hrs} apart: right now it is {ca} on {a} and {cb} on {b}. Replication is not affected; keep it in mind when comparing logs (journalctl accepts TZ=..., e.g. TZ={tz} journalctl).":
    "{a} e {b} usano fusi orari diversi: {za} e {zb}. I loro log mostrano lo stesso momento a {hrs} di distanza: adesso sono le {ca} su {a} e le {cb} su {b}. La replicazione non ne risente; tienilo presente quando confronti i log (journalctl accetta TZ=..., ad es. TZ={tz} journalctl).",
  "The clock of {peer} is {off} of this node. Check NTP on both (timedatectl).": "L'orologio di {peer} è {off} rispetto a questo nodo. Controlla NTP su entrambi (timedatectl).",
  "unknown role": "ruolo sconosciuto",
  "no MariaDB, watches only": "senza MariaDB, solo osservatore",
  "in no replication pair": "in nessuna coppia di replicazione",
  "Paired nodes": "Nodi abbinati",
  "No paired nodes yet.": "Ancora nessun nodo abbinato.",
  "Online, {ms}": "Online, {ms}",
  "Offline, last seen {ago}": "Offline, visto l'ultima volta {ago}",
  "{ip} over {mode}, {role}": "{ip} tramite {mode}, {role}",
  "no tunnel address": "nessun indirizzo nel tunnel",
  "Pair with another node": "Abbina a un altro nodo",
  "Create a token here and paste it into the other agent, or paste a token you got from it.":
    "Crea qui un token e incollalo nell'altro agente, oppure incolla un token ricevuto da lui.",
  "Create pairing token": "Crea token di abbinamento",
  "Works once, expires in {t}": "Vale una volta, scade tra {t}",
  "Token from the other node": "Token dall'altro nodo",
  "Pair": "Abbina",
  "Could not create a token: {err}": "Impossibile creare un token: {err}",
  "Token copied": "Token copiato",
  "Copy failed: select the token and copy it by hand": "Copia non riuscita: seleziona il token e copialo a mano",
  "Paired with {name}. The tunnel comes up within a few seconds.": "Abbinato a {name}. Il tunnel si attiva entro pochi secondi.",
  "Pairing failed: {err}": "Abbinamento non riuscito: {err}",
  "This server": "Questo server",
  "About": "Informazioni",
  "Product": "Prodotto",
  "Version": "Versione",
  "Server": "Server",
  "Publisher": "Editore",
  "Website": "Sito web",
  "Updates": "Aggiornamenti",
  "This server does not look for new versions (turned off in its configuration, or a build without a release key).":
    "Questo server non cerca nuove versioni (disattivato nella configurazione, o una build senza chiave di rilascio).",
  "Step 2 of 2: version {v} is running. Checking that it stays up; this takes about a minute.":
    "Passo 2 di 2: è in esecuzione la versione {v}. Controllo che resti attiva; ci vuole circa un minuto.",
  "Step 1 of 2: installing version {v}; the agent restarts. This page reconnects by itself.":
    "Passo 1 di 2: installazione della versione {v}; l'agente si riavvia. Questa pagina si ricollega da sola.",
  "Could not look for a newer version: {why}": "Impossibile cercare una versione più recente: {why}",
  "Version {v} is available.": "È disponibile la versione {v}.",
  "This is the latest version.": "Questa è la versione più recente.",
  "Not looked for a newer version yet.": "Non si è ancora cercata una versione più recente.",
  "New in version {v}": "Novità della versione {v}",
  "Update in progress": "Aggiornamento in corso",
  "Update the replica first: {name} does not run this version yet. A fault in a new version then shows on the server that carries no writes.":
    "Aggiorna prima la replica: {name} non ha ancora questa versione. Così un difetto della nuova versione si vede sul server che non riceve scritture.",
  "Not now: {why}": "Non ora: {why}",
  "Last update: {from} to {to}, fine.": "Ultimo aggiornamento: da {from} a {to}, tutto a posto.",
  "Last update: {from} to {to} failed and the previous version was put back. {detail}":
    "Ultimo aggiornamento: da {from} a {to} non riuscito, è stata ripristinata la versione precedente. {detail}",
  "Look for a new version": "Cerca una nuova versione",
  "Install {v}": "Installa {v}",
  "What changed": "Cosa è cambiato",
  "Installing restarts the agent, not MariaDB. Replication is not touched; the pair may show \"not receiving\" for up to half a minute. If the new version does not come up, the previous one is put back within about two minutes.":
    "L'installazione riavvia l'agente, non MariaDB. La replicazione non viene toccata; la coppia può mostrare \"non riceve\" per al massimo mezzo minuto. Se la nuova versione non si avvia, quella precedente viene ripristinata entro circa due minuti.",
  // Texts the stand-in and real agents send for interfaces.
  "WireGuard packets to the other nodes": "Pacchetti WireGuard verso gli altri nodi",
  "Control, heartbeat and MariaDB replication": "Controllo, heartbeat e replicazione MariaDB",
  // ---- activity, configuration check, advisor, verification, messages, what's new ----
  "in the last hour": "nell'ultima ora",
  "in the last 7 days": "negli ultimi 7 giorni",
  "in the last 30 days": "negli ultimi 30 giorni",
  "in the last 24 hours": "nelle ultime 24 ore",
  "1 hour": "1 ora",
  "7 days": "7 giorni",
  "30 days": "30 giorni",
  "24 hours": "24 ore",
  "Range": "Intervallo",
  "Counted on this node every minute and kept for 30 days.": "Conteggiato su questo nodo ogni minuto e conservato per 30 giorni.",
  "When it is busy": "Quando c'è più lavoro",
  "Data per hour of the week, in your time zone. Darker is more.": "Dati per ora della settimana, nel tuo fuso orario. Più scuro significa di più.",
  "Where the changes are": "Dove sono le modifiche",
  "What arrived from the master and was applied on this node": "Ciò che è arrivato dal master ed è stato applicato su questo nodo",
  "What was written on this node and sent to its replicas": "Ciò che è stato scritto su questo nodo e inviato alle sue repliche",
  ", counted every minute since {time}, kept for 30 days.": ", conteggiato ogni minuto dalle {time}, conservato per 30 giorni.",
  ", counted every minute since {date}, kept for 30 days.": ", conteggiato ogni minuto dal {date}, conservato per 30 giorni.",
  ", counted every minute and kept for 30 days.": ", conteggiato ogni minuto e conservato per 30 giorni.",
  "Data replicated": "Dati replicati",
  "Data written": "Dati scritti",
  "Transactions": "Transazioni",
  "Average per hour": "Media all'ora",
  "Average per minute": "Media al minuto",
  "{n} rows changed": "{n} righe modificate",
  "Busiest minute": "Minuto più intenso",
  "None yet": "Ancora nessuno",
  "Tunnel traffic": "Traffico nel tunnel",
  "{rx} in, {tx} out": "{rx} in entrata, {tx} in uscita",
  "Furthest behind": "Ritardo massimo",
  "up to {n} s": "fino a {n} s",
  "never more than a second": "mai più di un secondo",
  "per minute": "al minuto",
  "1 min": "1 min",
  "per 10 minutes": "ogni 10 minuti",
  "10 min": "10 min",
  "per hour": "all'ora",
  "per 6 hours": "ogni 6 ore",
  "6 hours": "6 ore",
  "Data replicated to this node": "Dati replicati su questo nodo",
  "Data written to the binary log": "Dati scritti nel binary log",
  "Bytes {bucket}; the binary log is exactly what travels to the replica. The darkest bar is the busiest.": "Byte {bucket}; il binary log è esattamente ciò che viaggia verso la replica. La barra più scura è la più intensa.",
  "Collecting: the first minute appears after a minute": "Raccolta in corso: il primo minuto compare dopo un minuto",
  "of data": "di dati",
  "{trx} transactions, {rows} rows": "transazioni: {trx}, righe: {rows}",
  "up to {n} transaction behind|up to {n} transactions behind": { one: "fino a {n} transazione in arretrato", many: "fino a {n} transazioni in arretrato", other: "fino a {n} transazioni in arretrato" },
  "{day} {h}:00, no data": "{day} {h}:00, nessun dato",
  "{day} {h}:00 to {h2}:00, about {size} per hour": "{day} dalle {h}:00 alle {h2}:00, circa {size} all'ora",
  "Less": "Meno",
  "More": "Di più",
  "Per-table counts need MariaDB's userstat; the agent switches it on at start. Restart the agent if this stays empty.": "I conteggi per tabella richiedono userstat di MariaDB; l'agente lo attiva all'avvio. Se resta vuoto, riavvia l'agente.",
  "Rows inserted, updated or deleted, by database, counted on {master} (the master): MariaDB does not count rows applied by replication. Pick one to see its tables.": "Righe inserite, aggiornate o eliminate, per database, contate su {master} (il master): MariaDB non conta le righe applicate dalla replicazione. Scegline uno per vederne le tabelle.",
  "Rows inserted, updated or deleted, by database. Pick one to see its tables.": "Righe inserite, aggiornate o eliminate, per database. Scegline uno per vederne le tabelle.",
  "No rows changed {last}.": "Nessuna riga modificata {last}.",
  "{n} row, {pct}%|{n} rows, {pct}%": { one: "{n} riga, {pct}%", many: "{n} righe, {pct}%", other: "{n} righe, {pct}%" },
  "Busiest tables in {db}": "Tabelle più modificate in {db}",
  "Busiest tables": "Tabelle più modificate",
  "Pick the database again to see all.": "Scegli di nuovo il database per vederle tutte.",
  "Top {n} of all databases, {last}.": "Le prime {n} di tutti i database, {last}.",
  "Nothing changed.": "Nessuna modifica.",
  "{n} row|{n} rows": { one: "{n} riga", many: "{n} righe", other: "{n} righe" },
  "Checking the server configuration.": "Verifica della configurazione del server.",
  "MariaDB version {v} or newer": "MariaDB versione {v} o successiva",
  "Binary log disk has at least {size} free": "Il disco del binary log ha almeno {size} liberi",
  "{size} free at {dir}": "{size} liberi in {dir}",
  "no table without one": "nessuna tabella senza chiave primaria",
  "all InnoDB": "tutte InnoDB",
  "all utf8mb4": "tutte utf8mb4",
  "error": "errore",
  "warning": "avviso",
  "info": "informazione",
  "passed": "superato",
  "Could not check MariaDB: {err}": "Impossibile verificare MariaDB: {err}",
  "Ready for replication. {p} of {t} checks pass, the rest are advice.": "Pronto per la replicazione. {p} controlli su {t} superati, gli altri sono consigli.",
  "Ready for replication. {p} of {t} checks pass.": "Pronto per la replicazione. {p} controlli su {t} superati.",
  "{p} of {t} checks pass": "{p} controlli su {t} superati",
  "Now": "Ora",
  "expected": "previsto",
  "Can be fixed automatically.": "Si può correggere automaticamente.",
  "Fix {n} automatically": "Correggi automaticamente ({n})",
  "SQL copied": "SQL copiato",
  "Copy failed: select the SQL and copy it by hand": "Copia non riuscita: seleziona l'SQL e copialo a mano",
  "Copy SQL": "Copia SQL",
  "{n} could not be fixed: {errs}.": "Non è stato possibile correggerne {n}: {errs}.",
  "Fixed.": "Risolto.",
  "Restart MariaDB to apply the settings that need it (they are saved in 99-quorvantis.cnf).": "Riavvia MariaDB per applicare le impostazioni che lo richiedono (sono salvate in 99-quorvantis.cnf).",
  "Fix failed: {err}": "Correzione non riuscita: {err}",
  "Memory and disk": "Memoria e disco",
  "Queries": "Query",
  "Tables": "Tabelle",
  "Connections": "Connessioni",
  "How MariaDB is doing": "Come sta MariaDB",
  "What the running server says about itself: for every check what was measured and, where something is worth changing, why and what to do. Nothing here changes the server.": "Ciò che il server in esecuzione dice di sé: per ogni controllo cosa è stato misurato e, dove conviene cambiare qualcosa, perché e cosa fare. Niente qui modifica il server.",
  "Looking at the server.": "Analisi del server in corso.",
  "{n} waiting for more running time": "{n} in attesa di più tempo di esecuzione",
  "{area} (measured on {name}, the replica)": "{area} (misurato su {name}, la replica)",
  "Check again": "Controlla di nuovo",
  "Checked {ago}.": "Controllato {ago}.",
  "and {n} more": "e altri {n}",
  "Replication compression saves {pct}%": "La compressione della replicazione risparmia il {pct}%",
  "Replication is not compressed": "La replicazione non è compressa",
  "{log} of binary log crossed the network as {wire}": "{log} di binary log hanno attraversato la rete come {wire}",
  "Not ready for replication: {n} problem needs fixing.|Not ready for replication: {n} problems need fixing.": { one: "Non pronto per la replicazione: {n} problema da correggere.", many: "Non pronto per la replicazione: {n} problemi da correggere.", other: "Non pronto per la replicazione: {n} problemi da correggere." },
  "{n} warning|{n} warnings": { one: "{n} avviso", many: "{n} avvisi", other: "{n} avvisi" },
  "{n} recommendation|{n} recommendations": { one: "{n} consiglio", many: "{n} consigli", other: "{n} consigli" },
  "{n} check fine|{n} checks fine": { one: "{n} controllo a posto", many: "{n} controlli a posto", other: "{n} controlli a posto" },
  "Could not start": "Impossibile avviare",
  "Checking…": "Verifica in corso…",
  "Verify again": "Verifica di nuovo",
  "Verify data": "Verifica i dati",
  "Compares every table on this replica with the master, piece by piece, at exactly the same point of the replication stream. Replication keeps running; the master locks only a few thousand rows at a time for milliseconds.": "Confronta ogni tabella di questa replica con il master, blocco per blocco, esattamente nello stesso punto del flusso di replicazione. La replicazione continua a funzionare; il master blocca solo poche migliaia di righe alla volta per millisecondi.",
  "{peer}: table {done} of {all}{now}. {rows} rows so far.": "{peer}: tabella {done} di {all}{now}. Righe finora: {rows}.",
  ", now {t}": ", ora {t}",
  "{peer} finished ({chunks} pieces, {rows} rows); waiting for replication to bring the last checksums here: {got} of {chunks}.": "{peer} ha finito (blocchi: {chunks}, righe: {rows}); in attesa che la replicazione porti qui gli ultimi checksum: {got} di {chunks}.",
  "The check did not finish": "Il controllo non è terminato",
  "{rows} rows in {chunks} pieces, checked {when}.": "Righe: {rows}, blocchi: {chunks}, controllo del {when}.",
  ", {n} rows missing or extra": ", righe mancanti o in più: {n}",
  ", same row count, different content": ", stesso numero di righe, contenuto diverso",
  "Something changed these rows on the replica outside replication (or the replica missed changes). Seed again to make the replica an exact copy; the current data is kept aside.": "Qualcosa ha modificato queste righe sulla replica al di fuori della replicazione (oppure la replica ha perso delle modifiche). Inizializza di nuovo la replica per renderla una copia esatta; i dati attuali vengono messi da parte.",
  "The table is identical to {peer}|All {n} tables are identical to {peer}": { one: "La tabella è identica a {peer}", many: "Tutte le {n} tabelle sono identiche a {peer}", other: "Tutte le {n} tabelle sono identiche a {peer}" },
  "{n} piece differs|{n} pieces differ": { one: "{n} blocco differisce", many: "{n} blocchi differiscono", other: "{n} blocchi differiscono" },
  "{n} table differs from {peer}|{n} tables differ from {peer}": { one: "{n} tabella differisce da {peer}", many: "{n} tabelle differiscono da {peer}", other: "{n} tabelle differiscono da {peer}" },
  "Messages, {n} need attention": "Messaggi, da controllare: {n}",
  "for a minute": "da un minuto",
  "for {n} min": "da {n} min",
  "for {n} h": "da {n} h",
  "(ongoing {for})": "(in corso {for})",
  "Kept for 90 days on this node": "Conservati per 90 giorni su questo nodo",
  "Nothing has happened yet. Changes of replication state will be listed here.": "Non è ancora successo nulla. Qui verranno elencati i cambi di stato della replicazione.",
  "for {n} day|for {n} days": { one: "da {n} giorno", many: "da {n} giorni", other: "da {n} giorni" },
  "Got it": "Ho capito",
  "A full scan reads every row, however few the query needs.": "Una scansione completa legge ogni riga, per quanto poche ne servano alla query.",
  "Aborted connections": "Connessioni interrotte",
  "Add a primary key to each of them.": "Aggiungi una chiave primaria a ciascuna.",
  "Add an index for the queries below, or look at them with EXPLAIN.": "Aggiungi un indice per le query qui sotto, oppure esaminale con EXPLAIN.",
  "Agent started": "Agente avviato",
  "Check the application's connection pool and its time-outs.": "Controlla il pool di connessioni dell'applicazione e i suoi timeout.",
  "Clients that do not close their connections use up the connection limit.": "I client che non chiudono le connessioni esauriscono il limite di connessioni.",
  "Connections in use": "Connessioni in uso",
  "Fragmented tables": "Tabelle frammentate",
  "InnoDB buffer pool": "Buffer pool di InnoDB",
  "Look at the slow queries first: they are usually the same ones.": "Guarda prima le query lente: di solito sono le stesse.",
  "On a replica every change to such a table scans it whole.": "Su una replica ogni modifica a una tabella così la scansiona per intero.",
  "One thread applies the master's changes one after the other; busy masters outrun it.": "Un solo thread applica le modifiche del master una dopo l'altra; un master molto attivo lo supera.",
  "Parallel apply": "Applicazione parallela",
  "Queries that sort or group large results build temporary tables; on disk they are slow.": "Le query che ordinano o raggruppano risultati grandi creano tabelle temporanee; su disco sono lente.",
  "Queries without an index": "Query senza indice",
  "Raise tmp_table_size and max_heap_table_size to {size}.": "Porta tmp_table_size e max_heap_table_size a {size}.",
  "Replica delay": "Ritardo della replica",
  "Replication on {replica} is running again": "La replicazione su {replica} è di nuovo in funzione",
  "Set slave_parallel_threads to {n}.": "Imposta slave_parallel_threads a {n}.",
  "Slow queries hold locks and keep the replica busy applying them.": "Le query lente tengono i lock e tengono occupata la replica ad applicarle.",
  "Slow queries": "Query lente",
  "Tables without a primary key": "Tabelle senza chiave primaria",
  "Temporary tables on disk": "Tabelle temporanee su disco",
  "The replica keeps its data; nothing new arrives until the error is dealt with.": "La replica conserva i suoi dati; non arriva nulla di nuovo finché l'errore non viene risolto.",
  "Version {version}": "Versione {version}",
  "measured after a day of running time": "misurato dopo un giorno di funzionamento",
  "never more than a second behind": "mai più di un secondo di ritardo",
  "{n} of {max} at the busiest moment": "{n} su {max} nel momento di punta",
  "{n} thread applies changes": "thread che applicano le modifiche: {n}",
  "{n} thread applies changes|{n} threads apply changes": { one: "{n} thread applica le modifiche", many: "{n} thread applicano le modifiche", other: "{n} thread applicano le modifiche" },
  "{pct}% of reads scan whole tables": "il {pct}% delle letture scansiona tabelle intere",
  "{pct}% of reads served from memory": "il {pct}% delle letture servito dalla memoria",
  "{pct}% of temporary tables went to disk": "il {pct}% delle tabelle temporanee è finito su disco",
  "{replica} applies changes more slowly than {master} writes them.": "{replica} applica le modifiche più lentamente di quanto {master} le scriva.",
  "It was stopped for {n} minute.|It was stopped for {n} minutes.": { one: "È rimasta ferma per {n} minuto.", many: "È rimasta ferma per {n} minuti.", other: "È rimasta ferma per {n} minuti." },
  "{n} aborted connection in the last hour|{n} aborted connections in the last hour": { one: "{n} connessione interrotta nell'ultima ora", many: "{n} connessioni interrotte nell'ultima ora", other: "{n} connessioni interrotte nell'ultima ora" },
  "{n} table|{n} tables": { one: "{n} tabella", many: "{n} tabelle", other: "{n} tabelle" },
  "{replica} fell {n} transaction behind|{replica} fell {n} transactions behind": { one: "{replica} ha accumulato un arretrato di {n} transazione", many: "{replica} ha accumulato un arretrato di {n} transazioni", other: "{replica} ha accumulato un arretrato di {n} transazioni" },
  "{n} query took longer than a second in the last hour|{n} queries took longer than a second in the last hour": { one: "{n} query ha richiesto più di un secondo nell'ultima ora", many: "{n} query hanno richiesto più di un secondo nell'ultima ora", other: "{n} query hanno richiesto più di un secondo nell'ultima ora" },
});
