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
    "Le frecce mostrano la replica dal master alla replica; fai clic su una freccia per aprire la coppia. La riga in basso elenca gli agenti abbinati solo per osservare.",
  "Reading the network": "Lettura della rete",
  "Cannot reach the agent: {err}": "Impossibile raggiungere l'agente: {err}",
  "Could not ask: {list}": "Impossibile interrogare: {list}",
  "No replication yet.": "Ancora nessuna replica.",
  "Use Set up replication to start.": "Per iniziare, usa «Configura la replica».",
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

  // ---- pair view: chart axis ------------------------------------------------------
  "now": "ora",

  // ---- files tab: site files copied to the replica ---------------------------------
  "{n} s": "{n} s",
  "{n} min": "{n} min",
  "{n} h": "{n} h",
  "{n} directory offered to the replica|{n} directories offered to the replica": {
    one: "{n} cartella offerta alla replica", many: "{n} cartelle offerte alla replica",
    other: "{n} cartelle offerte alla replica",
  },
  "{replica} pulls the directories below from this server every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "{replica} preleva da questo server le cartelle qui sotto ogni {min} min. I database non sono mai indietro più di un istante; i file possono esserlo fino a un intervallo.",
  "This server pulls the directories below from {master} every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.":
    "Questo server preleva da {master} le cartelle qui sotto ogni {min} min. I database non sono mai indietro più di un istante; i file possono esserlo fino a un intervallo.",
  "This server is the master: its replica pulls the directories below. After a switch of roles the direction turns by itself.":
    "Questo server è il master: la sua replica preleva le cartelle qui sotto. Dopo uno scambio di ruoli la direzione si inverte da sola.",
  "Directories of the web server (site files, uploads) can be copied to the replica next to the databases. Nothing is copied while this server is in no replication pair.":
    "Le cartelle del server web (file del sito, upload) possono essere copiate sulla replica insieme ai database. Finché questo server non fa parte di una coppia di replica, non viene copiato nulla.",
  "Late: a directory has gone more than two periods without a run that went through.":
    "In ritardo: una cartella è rimasta per più di due intervalli senza un'esecuzione andata a buon fine.",
  "{fd} of {ft} files, {bd} of {bt}": "{fd} di {ft} file, {bd} di {bt}",
  "{rate} per second": "{rate} al secondo",
  "about {t} left for this directory": "circa {t} rimanenti per questa cartella",
  "Nothing to fetch: this directory is up to date.": "Niente da prelevare: questa cartella è aggiornata.",
  "Comparing with this server's copy.": "Confronto con la copia di questo server.",
  "Reading the master's list of files.": "Lettura dell'elenco dei file del master.",
  "{done} of {all} directories done in this run, {wait} waiting.":
    "Cartelle completate in questa esecuzione: {done} di {all}, in attesa: {wait}.",
  "Copying {dir}": "Copia di {dir}",
  "A run is starting": "Un'esecuzione sta per iniziare",
  "Directories": "Cartelle",
  "every {n} minutes": "ogni {n} min",
  "{n} file|{n} files": { one: "{n} file", many: "{n} file", other: "{n} file" },
  "{n} of {all} directories measured": "{n} di {all} cartelle misurate",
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
  "the oldest directory": "la cartella meno recente",
  "not every directory has been copied yet": "non tutte le cartelle sono già state copiate",
  "{n} moved to the bin": "spostati nel cestino: {n}",
  "Runs in the last 24 hours": "Esecuzioni delle ultime 24 ore",
  "One bar per run; its height is the data copied. A run that found nothing new is a dot. Red: a directory did not go through.":
    "Una barra per esecuzione; l'altezza indica i dati copiati. Un'esecuzione che non ha trovato nulla di nuovo è un punto. Rosso: una cartella non è andata a buon fine.",
  "The master does not offer this directory. Add it on the master too: each server names the directory itself.":
    "Il master non offre questa cartella. Aggiungila anche sul master: ogni server indica da sé la cartella.",
  "The directory is missing on the master. Nothing was changed here.":
    "La cartella manca sul master. Qui non è stato modificato nulla.",
  "The master could not be reached. Nothing was changed here.":
    "Impossibile raggiungere il master. Qui non è stato modificato nulla.",
  "The master's list of files did not arrive whole. Nothing was changed here; the next run tries again.":
    "L'elenco dei file del master non è arrivato completo. Qui non è stato modificato nulla; la prossima esecuzione riprova.",
  "The directory is empty on the master, and this server's copy holds {n} entry. A disk that is not mounted looks like this. Nothing was removed.|The directory is empty on the master, and this server's copy holds {n} entries. A disk that is not mounted looks like this. Nothing was removed.": {
    one: "La cartella è vuota sul master, mentre la copia di questo server contiene {n} elemento. Un disco non montato si presenta così. Non è stato rimosso nulla.",
    many: "La cartella è vuota sul master, mentre la copia di questo server contiene {n} elementi. Un disco non montato si presenta così. Non è stato rimosso nulla.",
    other: "La cartella è vuota sul master, mentre la copia di questo server contiene {n} elementi. Un disco non montato si presenta così. Non è stato rimosso nulla.",
  },
  "{gone} of this server's {have} entries are no longer on the master. That is more than one run removes by itself. Nothing was changed.":
    "{gone} dei {have} elementi di questo server non sono più sul master. È più di quanto un'esecuzione rimuove da sola. Non è stato modificato nulla.",
  "No directories yet.": "Ancora nessuna cartella.",
  "Offered to the replica.": "Offerta alla replica.",
  "Not copied: this server is in no replication pair now.":
    "Non copiata: al momento questo server non fa parte di alcuna coppia di replica.",
  "Copying now.": "Copia in corso.",
  "Waiting for its turn in this run.": "In attesa del proprio turno in questa esecuzione.",
  "Not copied yet.": "Non ancora copiata.",
  "Files as of {time} ({ago}).": "File aggiornati alle {time} ({ago}).",
  "The last run stopped; this one is trying again.": "L'ultima esecuzione si è interrotta; questa riprova.",
  "That is right: copy and remove": "È corretto: copia e rimuovi",
  "Removed files go to the bin and stay there for {n} days.":
    "I file rimossi finiscono nel cestino e vi restano per {n} giorni.",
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
  "Stop copying this directory": "Smetti di copiare questa cartella",
  "Add a directory": "Aggiungi una cartella",
  "Copy all now": "Copia tutto ora",
  "Time between runs": "Intervallo tra le esecuzioni",
  "Saved here, but not on {name}: {why}. Add the directory there too.":
    "Salvato qui, ma non su {name}: {why}. Aggiungi la cartella anche lì.",
  "No longer copied. The files stay where they are, on both servers.":
    "Non viene più copiata. I file restano dove sono, su entrambi i server.",
  "Looking at the web server's configuration.": "Analisi della configurazione del server web.",
  "Directories the web server's configuration names on {name}, the master:":
    "Cartelle indicate dalla configurazione del server web su {name}, il master:",
  "Directories the web server's configuration names on this server:":
    "Cartelle indicate dalla configurazione del server web su questo server:",
  "cannot be copied as a whole: name the site's own directory":
    "non si può copiare per intero: indica la cartella propria del sito",
  "This server is the replica and its web server configuration names no site directories. The list of sites is on the master: open {name} and add the directories there, or type the directory below.":
    "Questo server è la replica e la configurazione del suo server web non indica cartelle di siti. L'elenco dei siti è sul master: apri {name} e aggiungi lì le cartelle, oppure scrivi la cartella qui sotto.",
  "No site directories were found in the Apache or nginx configuration of this server. Type the directory below.":
    "Nella configurazione Apache o nginx di questo server non sono state trovate cartelle di siti. Scrivi la cartella qui sotto.",
  "Another directory (full path)": "Altra cartella (percorso completo)",
  "Left out (names or paths, separated by commas; * stands for any part of a name)":
    "Esclusi (nomi o percorsi separati da virgole; * sta per qualsiasi parte di un nome)",
  "Add the same on {name}, the other server of the pair": "Aggiungi lo stesso su {name}, l'altro server della coppia",
  "Add the same directory on the other server of the pair: a master hands out only what it names, a replica writes only where it names. On its command line: {cmd}":
    "Aggiungi la stessa cartella sull'altro server della coppia: un master offre solo ciò che indica, una replica scrive solo dove indica. Dalla sua riga di comando: {cmd}",
  "The directory is copied to the same path on the replica. What is there now and not on the master goes to the bin.":
    "La cartella viene copiata nello stesso percorso sulla replica. Ciò che vi si trova ora e non è sul master finisce nel cestino.",
  "Choose a directory or type one.": "Scegli una cartella o scrivila.",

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
    "Per scambiare i ruoli senza perdere nulla, la replica deve essere attiva.",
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
    "Di ciò che è rimasto indietro si conservano: la copia completa su {name} sotto il segnaposto fissato «prima di tornare indietro», le transazioni come SQL nella cartella only-here della cartella di stato di questo server (MariaDB 10.8 o successiva) e le precedenti cartelle dati di entrambi i server accanto a quelle nuove.",
  "{name} started it at {when}. Writes on this node are blocked while {name} keeps the present state as a full copy and takes the earlier data.":
    "{name} l'ha avviato alle {when}. Le scritture su questo nodo sono bloccate mentre {name} conserva lo stato attuale come copia completa e prende i dati precedenti.",
  "{name} holds the earlier data and is the master for now. This node saves what is left behind and copies the data from {name}.":
    "{name} ha i dati precedenti ed è il master per ora. Questo nodo salva ciò che resta indietro e copia i dati da {name}.",
  "Then it stays a replica, as asked.": "Poi resta una replica, come richiesto.",
  "Then it takes its role back.": "Poi riprende il suo ruolo.",
  "This node has the earlier data. The roles are being switched back.":
    "Questo nodo ha i dati precedenti. I ruoli vengono riscambiati.",
  "Nothing to do here: every step happens by itself, and writes are allowed again when this node has the earlier data and its role back.":
    "Qui non c'è nulla da fare: ogni passo avviene da solo e le scritture vengono di nuovo consentite quando questo nodo ha i dati precedenti e ha ripreso il suo ruolo.",
  "Putting production back did not finish on this node: {why}":
    "Il ripristino della produzione non si è concluso su questo nodo: {why}",
  "{name} replaced this node as master": "{name} ha sostituito questo nodo come master",
  "Since {when} {name} is the master. Writes on this node are blocked (read_only), so applications cannot write to two masters.":
    "Dalle {when} il master è {name}. Le scritture su questo nodo sono bloccate (read_only), così le applicazioni non possono scrivere su due master.",
  "{n} transaction exists only on this node; {name} does not have it. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.|{n} transactions exist only on this node; {name} does not have them. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.": {
    one: "{n} transazione esiste solo su questo nodo; {name} non ce l'ha. Per far tornare questo nodo una replica, copia i dati da {name}: la cartella dati attuale viene messa da parte, quindi non si cancella nulla.",
    many: "{n} transazioni esistono solo su questo nodo; {name} non le ha. Per far tornare questo nodo una replica, copia i dati da {name}: la cartella dati attuale viene messa da parte, quindi non si cancella nulla.",
    other: "{n} transazioni esistono solo su questo nodo; {name} non le ha. Per far tornare questo nodo una replica, copia i dati da {name}: la cartella dati attuale viene messa da parte, quindi non si cancella nulla.",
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
    "Prima del riavvio del suo server questo nodo era il master di {name}, e nel frattempo {name} potrebbe essere subentrato. Le scritture attendono che {name} risponda e non sia subentrato, al più tardi fino alle {when}.",
  "This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over. They have been waiting since {when}.":
    "Prima del riavvio del suo server questo nodo era il master di {name}, e nel frattempo {name} potrebbe essere subentrato. Le scritture attendono che {name} risponda e non sia subentrato. Attendono dalle {when}.",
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
  "Rejoining {name}": "Rientro con {name} in corso",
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
  "{a} and {b} are already paired for replication": "{a} e {b} sono già abbinati per la replica",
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
  "Replication stopped with an error": "La replica si è fermata con un errore",
  "Both replication threads are not running": "Entrambi i thread di replica sono fermi",
  "The IO thread is not running": "Il thread IO è fermo",
  "The SQL thread is not running": "Il thread SQL è fermo",
  "Cannot reach {name}: position unknown": "{name} non raggiungibile: posizione sconosciuta",
  "In sync, but the replica has writes of its own": "Allineata, ma la replica ha scritture proprie",
  "In sync": "Allineata",
  "Catching up: {n} transaction to apply|Catching up: {n} transactions to apply": {
    one: "In recupero: {n} transazione da applicare", many: "In recupero: {n} transazioni da applicare", other: "In recupero: {n} transazioni da applicare" },
  "{other} does not answer, so how much {replica} is missing cannot be measured right now. Replication itself may still be running.":
    "{other} non risponde, quindi ora non si può misurare quanto manca a {replica}. La replica in sé potrebbe essere ancora attiva.",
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
  "none": "nessuna",
  "Production is being put back to an earlier moment": "La produzione viene riportata a un momento precedente",
  "This node gets the earlier data from its replica and continues by itself.": "Questo nodo riceve i dati precedenti dalla sua replica e prosegue da solo.",
  "Paired, not replicating yet": "Abbinato, non ancora in replica",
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
  "transaction behind|transactions behind": { one: "transazione indietro", many: "transazioni indietro", other: "transazioni indietro" },
  "Seconds behind: {n}": "Secondi di ritardo: {n}",
  "Seconds behind: unknown": "Secondi di ritardo: sconosciuti",
  "Tunnel round trip: {ms}": "Andata e ritorno nel tunnel: {ms}",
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
    "I dati su {replica} vengono sostituiti con una copia aggiornata di {master}. La cartella dati attuale resta accanto a quella nuova. {master} continua a lavorare.",
  "Copy again from {name}": "Copia di nuovo da {name}",
  "Yes, replace this replica's data": "Sì, sostituisci i dati di questa replica",
  "The copy has started. This page shows the pair again when it is done.": "La copia è partita. Al termine questa pagina mostrerà di nuovo la coppia.",
  "Transactions behind": "Transazioni indietro",
  "Counted from GTID positions on both nodes, so host clocks do not matter.": "Contate dalle posizioni GTID di entrambi i nodi, quindi gli orologi degli host non contano.",
  "Throughput": "Throughput",
  "Transactions per second written on the master and applied on the replica. Peaks can differ because the two servers are measured a moment apart and a replica applies a backlog in one go, but both add up over time.":
    "Transazioni al secondo scritte sul master e applicate sulla replica. I picchi possono differire perché i due server vengono misurati in momenti leggermente diversi e una replica applica l'arretrato in un colpo solo, ma nel tempo i totali coincidono.",
  "Written": "Scritte",
  "Applied": "Applicate",
  "Show the last 30 samples as a table": "Mostra gli ultimi 30 campioni in tabella",
  "behind": "indietro",
  "per second": "al secondo",
  "{series}, last {n} minutes": "{series}, ultimi {n} minuti",
  "Waiting for data": "In attesa di dati",
  "unknown": "sconosciuto",
  "Time": "Ora",
  "Seconds behind": "Secondi di ritardo",
  "Written/s": "Scritte/s",
  "Applied/s": "Applicate/s",
  "Tunnel ms": "Tunnel ms",
  "Also on this server": "Anche su questo server",
  "MariaDB configuration": "Configurazione di MariaDB",
  "Replication": "Replica",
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
  "Nothing to do: the replica only contains what came from the master.": "Niente da fare: la replica contiene solo ciò che arriva dal master.",
  "Seed this node as a replica": "Inizializza questo nodo come replica",
  "Copies a consistent snapshot of the master over the tunnel, swaps it in and starts replication from the snapshot's GTID. The current data directory is kept next to the new one.":
    "Copia un'istantanea coerente del master attraverso il tunnel, la mette al posto dei dati attuali e avvia la replica dal GTID dell'istantanea. La cartella dati attuale resta accanto a quella nuova.",
  "Replace this node's MariaDB data": "Sostituisci i dati MariaDB di questo nodo",
  "Start seeding": "Avvia l'inizializzazione",
  "Seed again": "Inizializza di nuovo",
  "Seeding from {name} started": "Inizializzazione da {name} avviata",
  "Seeding did not start: {err}": "L'inizializzazione non è partita: {err}",
  "Prepare": "Preparazione",
  "Copy snapshot": "Copia dell'istantanea",
  "Apply redo log": "Applicazione del redo log",
  "Swap data directory": "Scambio della cartella dati",
  "Start replication": "Avvio della replica",
  "Replicating": "In replica",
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
    "{a} e {b} usano fusi orari diversi: {za} e {zb}. I loro log mostrano lo stesso momento a {hrs} di distanza: adesso sono le {ca} su {a} e le {cb} su {b}. La replica non ne risente; tienilo presente quando confronti i log (journalctl accetta TZ=..., ad es. TZ={tz} journalctl).",
  "The clock of {peer} is {off} of this node. Check NTP on both (timedatectl).": "L'orologio di {peer} è {off} rispetto a questo nodo. Controlla NTP su entrambi (timedatectl).",
  "unknown role": "ruolo sconosciuto",
  "no MariaDB, watches only": "senza MariaDB, solo osservatore",
  "in no replication pair": "in nessuna coppia di replica",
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
    "L'installazione riavvia l'agente, non MariaDB. La replica non viene toccata; la coppia può mostrare \"non riceve\" per al massimo mezzo minuto. Se la nuova versione non si avvia, quella precedente viene ripristinata entro circa due minuti.",
  // Texts the stand-in and real agents send for interfaces.
  "WireGuard packets to the other nodes": "Pacchetti WireGuard verso gli altri nodi",
  "Control, heartbeat and MariaDB replication": "Controllo, heartbeat e replica MariaDB",
});
