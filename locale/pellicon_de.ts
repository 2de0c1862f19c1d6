<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AclManager</name>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Invalid ACL level or IP address format.</source>
        <translation>Ungültige ACL-Stufe oder ungültiges IP-Adressformat.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot save ACL entry. Check IP address format and ACL level.</source>
        <translation>Der ACL-Eintrag kann nicht gespeichert werden. Prüfen Sie das IP-Adressformat und die ACL-Stufe.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Do you really want to delete the following items?
%1</source>
        <translation>Wollen Sie die folgenden Einträge wirklich löschen?
%1</translation>
    </message>
    <message>
        <source>Unsaved entry</source>
        <translation>Nicht gespeicherter Eintrag</translation>
    </message>
    <message>
        <source>You worked on a new ACL entry. Do you want to save that entry, too?</source>
        <translation>Sie haben einen neuen ACL-Eintrag bearbeitet. Wollen Sie diesen Eintrag ebenfalls speichern?</translation>
    </message>
    <message>
        <source>ACL list contains errors.
Check rows highlighted in red. The ACL levels or IP addresses are invalid. If you save this dialog, invalid entries will be removed automatically.</source>
        <translation>Die ACL-Liste enthält Fehler.
Prüfen Sie die rot markierten Zeilen. Die ACL-Stufen oder IP-Adressen sind ungültig. Wenn Sie diesen Dialog speichern, werden ungültige Einträge automatisch entfernt.</translation>
    </message>
    <message>
        <source>Entries of this list that cannot be read are removed when it is saved, and one of them may give %1, the address this program reaches Orvo from, its access level.</source>
        <translation>Einträge dieser Liste, die nicht gelesen werden können, werden beim Speichern entfernt, und einer von ihnen kann %1, der Adresse, von der aus dieses Programm den Orvo erreicht, ihre Zugriffsstufe geben.</translation>
    </message>
    <message>
        <source>No entry of this list grants access to %1, the address this program reaches Orvo from.</source>
        <translation>Kein Eintrag dieser Liste gewährt Zugriff für %1, die Adresse, von der aus dieses Programm den Orvo erreicht.</translation>
    </message>
    <message>
        <source>With this list, %1, the address this program reaches Orvo from, gets access level %2 instead of %3.</source>
        <translation>Mit dieser Liste erhält %1, die Adresse, von der aus dieses Programm den Orvo erreicht, die Zugriffsstufe %2 statt %3.</translation>
    </message>
    <message>
        <source>After the settings are saved, Orvo will no longer be accessible from this program.</source>
        <translation>Nach dem Speichern der Einstellungen ist der Orvo von diesem Programm aus nicht mehr erreichbar.</translation>
    </message>
    <message>
        <source>After the settings are saved, this program keeps access level %1 and can no longer change the options of Orvo.</source>
        <translation>Nach dem Speichern der Einstellungen behält dieses Programm die Zugriffsstufe %1 und kann die Optionen des Orvo nicht mehr ändern.</translation>
    </message>
    <message>
        <source>After the settings are saved, this program keeps access level %1.</source>
        <translation>Nach dem Speichern der Einstellungen behält dieses Programm die Zugriffsstufe %1.</translation>
    </message>
    <message>
        <source>Save the list anyway?</source>
        <translation>Die Liste trotzdem speichern?</translation>
    </message>
</context>
<context>
    <name>ArchiveExtract</name>
    <message>
        <source>(unreadable name)</source>
        <translation>(unlesbarer Name)</translation>
    </message>
    <message>
        <source>name is no valid text</source>
        <translation>Name ist kein gültiger Text</translation>
    </message>
    <message>
        <source>hard link</source>
        <translation>Hardlink</translation>
    </message>
    <message>
        <source>symbolic link</source>
        <translation>symbolischer Link</translation>
    </message>
    <message>
        <source>special file</source>
        <translation>Spezialdatei</translation>
    </message>
    <message>
        <source>name leads outside the archive&apos;s folder</source>
        <translation>Name führt aus dem Ordner des Archivs hinaus</translation>
    </message>
    <message>
        <source>The archive cannot be read.</source>
        <translation>Das Archiv kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The archive is damaged: %1</source>
        <translation>Das Archiv ist beschädigt: %1</translation>
    </message>
    <message>
        <source>The archive holds more than %1 entries.</source>
        <translation>Das Archiv enthält mehr als %1 Einträge.</translation>
    </message>
    <message>
        <source>The archive unpacks to more than %1 MiB.</source>
        <translation>Das Archiv ist entpackt größer als %1 MiB.</translation>
    </message>
    <message>
        <source>Cannot write the unpacked files: %1</source>
        <translation>Die entpackten Dateien können nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The archive&apos;s entry &apos;%1&apos; is %2 large; a transfer takes files of at most %3.</source>
        <translation>Der Eintrag &apos;%1&apos; des Archivs ist %2 groß; eine Übertragung nimmt Dateien bis höchstens %3.</translation>
    </message>
    <message>
        <source>There is not enough free space to unpack the archive: it needs %1, and %2 are free in %3.</source>
        <translation>Zum Entpacken des Archivs ist nicht genug Speicherplatz frei: es braucht %1, in %3 sind %2 frei.</translation>
    </message>
    <message>
        <source>The archive is damaged: the entry &apos;%1&apos; holds more data than it declares.</source>
        <translation>Das Archiv ist beschädigt: der Eintrag &apos;%1&apos; enthält mehr Daten, als er angibt.</translation>
    </message>
</context>
<context>
    <name>AvahiSearch</name>
    <message>
        <source> over SSH</source>
        <translation> über SSH</translation>
    </message>
    <message>
        <source>The mDNS service (Avahi daemon) does not run on this computer: Orvo devices cannot be found. The search begins as soon as it runs.</source>
        <translation>Der mDNS-Dienst (Avahi-Daemon) läuft auf diesem Computer nicht: Orvo-Geräte können nicht gefunden werden. Die Suche beginnt, sobald er läuft.</translation>
    </message>
</context>
<context>
    <name>BackgroundWorker</name>
    <message>
        <source>Cancellation requested</source>
        <translation>Abbruch angefordert</translation>
    </message>
</context>
<context>
    <name>BatchDialog</name>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Start the program on 1 controller?</source>
        <translation>Das Programm auf 1 Steuerung starten?</translation>
    </message>
    <message>
        <source>Start the program on %1 controllers?</source>
        <translation>Das Programm auf %1 Steuerungen starten?</translation>
    </message>
    <message>
        <source>Stop the program on 1 controller?</source>
        <translation>Das Programm auf 1 Steuerung stoppen?</translation>
    </message>
    <message>
        <source>Stop the program on %1 controllers?</source>
        <translation>Das Programm auf %1 Steuerungen stoppen?</translation>
    </message>
    <message>
        <source>Restart the program on 1 controller?</source>
        <translation>Das Programm auf 1 Steuerung neu starten?</translation>
    </message>
    <message>
        <source>Restart the program on %1 controllers?</source>
        <translation>Das Programm auf %1 Steuerungen neu starten?</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Done on every controller.</source>
        <translation>Auf jeder Steuerung erledigt.</translation>
    </message>
    <message>
        <source>%1 of %2 failed.</source>
        <translation>%1 von %2 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Save result</source>
        <translation>Ergebnis speichern</translation>
    </message>
    <message>
        <source>CSV file (*.csv);;All files (*.*)</source>
        <translation>CSV-Datei (*.csv);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot save %1:
%2</source>
        <translation>%1 kann nicht gespeichert werden:
%2</translation>
    </message>
</context>
<context>
    <name>BatchJobs</name>
    <message>
        <source>Cannot make a temporary folder: %1</source>
        <translation>Es kann kein temporärer Ordner angelegt werden: %1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Cannot extract the archive; nothing was sent.
%1</source>
        <translation>Das Archiv kann nicht entpackt werden; es wurde nichts gesendet.
%1</translation>
    </message>
    <message>
        <source>These entries of the archive were not unpacked; nothing was sent:
%1</source>
        <translation>Diese Einträge des Archivs wurden nicht entpackt; nichts wurde gesendet:
%1</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; already exists.</source>
        <translation>Der Ordner „%1“ existiert bereits.</translation>
    </message>
    <message>
        <source>The controller sent no archive.</source>
        <translation>Die Steuerung hat kein Archiv gesendet.</translation>
    </message>
    <message>
        <source>Cannot make the folder &quot;%1&quot;.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot save the archive: %1</source>
        <translation>Das Archiv kann nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Cannot extract the archive: %1</source>
        <translation>Das Archiv kann nicht entpackt werden: %1</translation>
    </message>
    <message>
        <source>These entries of the archive were left out:
%1</source>
        <translation>Diese Einträge des Archivs wurden ausgelassen:
%1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The controller cannot read its log.</source>
        <translation>Die Steuerung kann ihr Log nicht lesen.</translation>
    </message>
</context>
<context>
    <name>BatchPreviewJob</name>
    <message>
        <source>Downloading the programs on the controllers to compare them...</source>
        <translation>Die Programme auf den Steuerungen werden zum Vergleich heruntergeladen...</translation>
    </message>
</context>
<context>
    <name>BatchSafetyNet</name>
    <message>
        <source>Cannot make a temporary folder: %1</source>
        <translation>Es kann kein temporärer Ordner angelegt werden: %1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Cannot extract the archive; nothing was sent.
%1</source>
        <translation>Das Archiv kann nicht entpackt werden; es wurde nichts gesendet.
%1</translation>
    </message>
    <message>
        <source>These entries of the archive were not unpacked; nothing was sent:
%1</source>
        <translation>Diese Einträge des Archivs wurden nicht entpackt; nichts wurde gesendet:
%1</translation>
    </message>
    <message>
        <source>Not compared</source>
        <translation>Nicht verglichen</translation>
    </message>
    <message>
        <source>Nothing to upload: the controller has the same files</source>
        <translation>Nichts hochzuladen: Die Steuerung hat dieselben Dateien</translation>
    </message>
    <message>
        <source>%1
Nothing was sent.</source>
        <translation>%1
Es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>BatchUploadConfirm</name>
    <message>
        <source>none set</source>
        <translation>keines festgelegt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Confirm batch upload</source>
        <translation>Hochladen auf mehrere Steuerungen bestätigen</translation>
    </message>
    <message>
        <source>The program each controller has now is kept on this computer before the upload replaces it.</source>
        <translation>Das Programm, das jede Steuerung jetzt hat, wird auf diesem Computer aufbewahrt, bevor das Hochladen es ersetzt.</translation>
    </message>
    <message numerus="yes">
        <source>No safety net on %n controller(s): their program could not be downloaded, so what the upload replaces cannot be shown or kept.</source>
        <translation>
            <numerusform>Kein Sicherheitsnetz auf %n Steuerung: Ihr Programm konnte nicht heruntergeladen werden, daher kann nicht gezeigt oder aufbewahrt werden, was das Hochladen ersetzt.</numerusform>
            <numerusform>Kein Sicherheitsnetz auf %n Steuerungen: Ihr Programm konnte nicht heruntergeladen werden, daher kann nicht gezeigt oder aufbewahrt werden, was das Hochladen ersetzt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>No safety net on %n controller(s): their program cannot be kept on this computer, so the upload replaces it without a copy.</source>
        <translation>
            <numerusform>Kein Sicherheitsnetz auf %n Steuerung: Ihr Programm kann auf diesem Rechner nicht aufbewahrt werden, daher ersetzt das Hochladen es ohne Kopie.</numerusform>
            <numerusform>Kein Sicherheitsnetz auf %n Steuerungen: Ihr Programm kann auf diesem Rechner nicht aufbewahrt werden, daher ersetzt das Hochladen es ohne Kopie.</numerusform>
        </translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Safety net</source>
        <translation>Sicherheitsnetz</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Start program</source>
        <translation>Startprogramm</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>aufbewahrt</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>nothing changes</source>
        <translation>nichts ändert sich</translation>
    </message>
    <message>
        <source>The Lumexa configuration is not part of a batch upload: no device or IO changes its place.</source>
        <translation>Die Lumexa-Konfiguration gehört nicht zum Hochladen auf mehrere Steuerungen: Kein Gerät und kein IO ändert seinen Platz.</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>&amp;Hochladen</translation>
    </message>
    <message>
        <source>&amp;Upload, some without safety net</source>
        <translation>&amp;Hochladen, teils ohne Sicherheitsnetz</translation>
    </message>
    <message>
        <source>%1 added, %2 changed, %3 removed</source>
        <translation>%1 hinzugefügt, %2 geändert, %3 entfernt</translation>
    </message>
    <message>
        <source>, %1 staying</source>
        <translation>, %1 bleiben</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Compare with the controllers</source>
        <translation>Mit den Steuerungen vergleichen</translation>
    </message>
    <message>
        <source>no safety net</source>
        <translation>kein Sicherheitsnetz</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
</context>
<context>
    <name>ChangesView</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Show text &amp;differences</source>
        <translation>Text&amp;unterschiede zeigen</translation>
    </message>
    <message>
        <source>added</source>
        <translation>hinzugefügt</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>geändert</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>stays on Orvo</source>
        <translation>bleibt auf dem Orvo</translation>
    </message>
    <message>
        <source>renamed from &apos;%1&apos;</source>
        <translation>umbenannt von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>unverändert</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no text file; only its sizes are compared.</source>
        <translation>&apos;%1&apos; ist keine Textdatei; nur die Größen werden verglichen.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is too large or cannot be read to show its differences.</source>
        <translation>&apos;%1&apos; ist zu groß oder kann nicht gelesen werden, um die Unterschiede zu zeigen.</translation>
    </message>
    <message>
        <source>Differences of %1</source>
        <translation>Unterschiede von %1</translation>
    </message>
</context>
<context>
    <name>ConnectionManager</name>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>PLC file not found</source>
        <translation>SPS-Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Not running (no status)</source>
        <translation>Läuft nicht (kein Status)</translation>
    </message>
    <message>
        <source>Program killed</source>
        <translation>Programm abgebrochen (kill)</translation>
    </message>
    <message>
        <source>Program terminated</source>
        <translation>Programm beendet</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>Läuft nicht</translation>
    </message>
    <message>
        <source>Finished with exit code %1</source>
        <translation>Beendet mit Exit-Code %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The combination of username and password was rejected by the SSH server.

Try again.</source>
        <translation>Der SSH-Server hat die Kombination aus Benutzername und Passwort abgelehnt.

Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Cannot connect to SSH server:

%1</source>
        <translation>Keine Verbindung zum SSH-Server möglich:

%1</translation>
    </message>
    <message>
        <source>Cannot connect to Kelmond service through SSH tunnel.

Possible reasons:
- Kelmond service is not running. Activate service on your Orvo.
- Kelmond XML-RPC service is not bound to localhost.
- ACL permission is not set for 127.0.0.1.</source>
        <translation>Keine Verbindung zum Kelmond-Dienst durch den SSH-Tunnel möglich.

Mögliche Gründe:
- Der Kelmond-Dienst läuft nicht. Aktivieren Sie den Dienst auf Ihrem Orvo.
- Der XML-RPC-Dienst von Kelmond ist nicht an localhost gebunden.
- Für 127.0.0.1 ist keine ACL-Berechtigung gesetzt.</translation>
    </message>
    <message>
        <source>Cannot connect to Kelmond XML-RPC service.

Possible reasons:
- Orvo is offline.
- Kelmond service is not running. Activate service on your Orvo.
- Kelmond XML-RPC service is bound to localhost only.
- The ACL permission is not set for your IP.

Use &apos;Connect via SSH&apos; to use encrypted connection or run &apos;sudo kelmond_secure_installation&apos; on Orvo to set up direct remote access.</source>
        <translation>Keine Verbindung zum XML-RPC-Dienst von Kelmond möglich.

Mögliche Gründe:
- Der Orvo ist nicht erreichbar.
- Der Kelmond-Dienst läuft nicht. Aktivieren Sie den Dienst auf Ihrem Orvo.
- Der XML-RPC-Dienst von Kelmond ist nur an localhost gebunden.
- Für Ihre IP-Adresse ist keine ACL-Berechtigung gesetzt.

Verwenden Sie &apos;Über SSH verbinden&apos; für eine verschlüsselte Verbindung oder führen Sie &apos;sudo kelmond_secure_installation&apos; auf dem Orvo aus, um den direkten Fernzugriff einzurichten.</translation>
    </message>
    <message>
        <source>Simulating</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>Serverfehler</translation>
    </message>
    <message>
        <source>Can not activate Kelmond on remote Orvo.
Sudo authentification failed for user %1. Please activate Kelmond manually via Cockpit or CLI.</source>
        <translation>Kelmond kann auf dem entfernten Orvo nicht aktiviert werden.
Die sudo-Anmeldung für den Benutzer %1 ist fehlgeschlagen. Bitte aktivieren Sie Kelmond von Hand über Cockpit oder die Kommandozeile.</translation>
    </message>
    <message>
        <source>The SSH host key of %1 has changed; its new fingerprint is %2. The connection was refused and is not retried: check the key, then connect again.</source>
        <translation>Der SSH-Hostschlüssel von %1 hat sich geändert; sein neuer Fingerabdruck ist %2. Die Verbindung wurde abgelehnt und wird nicht erneut versucht: Prüfen Sie den Schlüssel und verbinden Sie sich dann erneut.</translation>
    </message>
</context>
<context>
    <name>ControllerStatus</name>
    <message>
        <source>Not polled yet</source>
        <translation>Noch nicht abgefragt</translation>
    </message>
    <message>
        <source>Not reachable</source>
        <translation>Nicht erreichbar</translation>
    </message>
    <message>
        <source>Invalid answer</source>
        <translation>Ungültige Antwort</translation>
    </message>
    <message>
        <source>SSH, not polled</source>
        <translation>SSH, nicht abgefragt</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>DebugControl</name>
    <message>
        <source>Error while getting values from Orvo</source>
        <translation>Fehler beim Lesen der Werte vom Orvo</translation>
    </message>
    <message>
        <source>Updating values</source>
        <translation>Werte werden aktualisiert</translation>
    </message>
    <message>
        <source>Values updated</source>
        <translation>Werte aktualisiert</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Kavrin driver reset detected</source>
        <translation>Zurücksetzen des Kavrin-Treibers erkannt</translation>
    </message>
    <message>
        <source>Error setting value for device &apos;%1&apos;, output &apos;%2&apos;: %3
</source>
        <translation>Fehler beim Setzen des Werts für Gerät &apos;%1&apos;, Ausgang &apos;%2&apos;: %3
</translation>
    </message>
    <message>
        <source>The Kavrin driver still reports a reset after the devices were reloaded.</source>
        <translation>Der Kavrin-Treiber meldet nach dem Neuladen der Geräte weiterhin ein Zurücksetzen.</translation>
    </message>
    <message>
        <source>Automatic refresh is switched off. Read the values again once the driver works.</source>
        <translation>Die automatische Aktualisierung ist ausgeschaltet. Lesen Sie die Werte erneut, sobald der Treiber arbeitet.</translation>
    </message>
    <message>
        <source>Write snapshot</source>
        <translation>Schnappschuss schreiben</translation>
    </message>
    <message>
        <source>Writing outputs needs access level 3 or the running simulator.</source>
        <translation>Zum Schreiben von Ausgängen sind die Zugriffsstufe 3 oder der laufende Simulator nötig.</translation>
    </message>
    <message>
        <source>These outputs are not written:</source>
        <translation>Diese Ausgänge werden nicht geschrieben:</translation>
    </message>
    <message>
        <source>No output of the snapshot differs from the controller.</source>
        <translation>Kein Ausgang des Schnappschusses weicht von der Steuerung ab.</translation>
    </message>
    <message numerus="yes">
        <source>Write %n output(s) of the snapshot of %1 to controller &apos;%2&apos;?</source>
        <translation>
            <numerusform>%n Ausgang des Schnappschusses von %1 auf die Steuerung &apos;%2&apos; schreiben?</numerusform>
            <numerusform>%n Ausgänge des Schnappschusses von %1 auf die Steuerung &apos;%2&apos; schreiben?</numerusform>
        </translation>
    </message>
    <message>
        <source>Not connected: the snapshot was not written.</source>
        <translation>Nicht verbunden: Der Schnappschuss wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>Save snapshot</source>
        <translation>Schnappschuss speichern</translation>
    </message>
    <message>
        <source>I/O snapshots (*.json)</source>
        <translation>E/A-Schnappschüsse (*.json)</translation>
    </message>
    <message>
        <source>Compare snapshot</source>
        <translation>Schnappschuss vergleichen</translation>
    </message>
    <message>
        <source>I/O snapshots (*.json);;All files (*)</source>
        <translation>E/A-Schnappschüsse (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Device %1 has no I/O &apos;%2&apos;.</source>
        <translation>Gerät %1 hat keinen E/A &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>No answer from the controller.</source>
        <translation>Keine Antwort von der Steuerung.</translation>
    </message>
    <message numerus="yes">
        <source>No answer from the controller for %n s; values shown are from %1.</source>
        <translation>
            <numerusform>Seit %n s keine Antwort von der Steuerung; die angezeigten Werte sind von %1.</numerusform>
            <numerusform>Seit %n s keine Antwort von der Steuerung; die angezeigten Werte sind von %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>The simulator has no image server to read from.</source>
        <translation>Der Simulator hat keinen Abbild-Server, von dem gelesen werden kann.</translation>
    </message>
</context>
<context>
    <name>DebugIos</name>
    <message>
        <source>Cannot use text format.</source>
        <translation>Textformat nicht verwendbar.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot reset counter value.</source>
        <translation>Der Zählerstand kann nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Reset counter</source>
        <translation>Zähler zurücksetzen</translation>
    </message>
    <message>
        <source>As text</source>
        <translation>Als Text</translation>
    </message>
    <message>
        <source>As number</source>
        <translation>Als Zahl</translation>
    </message>
    <message>
        <source>Signed</source>
        <translation>Vorzeichenbehaftet</translation>
    </message>
    <message>
        <source>Big-endian</source>
        <translation>Big-Endian</translation>
    </message>
    <message>
        <source>Swap word order</source>
        <translation>Wortreihenfolge tauschen</translation>
    </message>
    <message>
        <source>&amp;Hexadecimal</source>
        <translation>&amp;Hexadezimal</translation>
    </message>
    <message>
        <source>&amp;Binary</source>
        <translation>&amp;Binär</translation>
    </message>
    <message>
        <source>&amp;Float</source>
        <translation>&amp;Gleitkomma</translation>
    </message>
    <message>
        <source>&amp;Decimal</source>
        <translation>&amp;Dezimal</translation>
    </message>
    <message>
        <source>Add to trend</source>
        <translation>Zum Trend hinzufügen</translation>
    </message>
    <message>
        <source>{0}: Program outputs | Program inputs</source>
        <translation>{0}: Programmausgänge | Programmeingänge</translation>
    </message>
    <message numerus="yes">
        <source>Read at %1, %n s ago. No newer value has arrived since.</source>
        <translation>
            <numerusform>Gelesen um %1, vor %n s. Seitdem ist kein neuerer Wert eingetroffen.</numerusform>
            <numerusform>Gelesen um %1, vor %n s. Seitdem ist kein neuerer Wert eingetroffen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Add to watch table</source>
        <translation>Zur Beobachtungstabelle hinzufügen</translation>
    </message>
</context>
<context>
    <name>DownloadFile</name>
    <message>
        <source>The file &apos;%1&apos; on Orvo is too large: a download takes at most %2 compressed and %3 unpacked.</source>
        <translation>Die Datei &apos;%1&apos; auf dem Orvo ist zu groß: ein Download nimmt höchstens %2 komprimiert und %3 entpackt.</translation>
    </message>
</context>
<context>
    <name>DownloadedProgram</name>
    <message>
        <source>Cannot keep the downloaded program in &apos;%1&apos;: %2</source>
        <translation>Das heruntergeladene Programm kann nicht in &apos;%1&apos; aufbewahrt werden: %2</translation>
    </message>
    <message>
        <source>Cannot make the folder &apos;%1&apos;.</source>
        <translation>Der Ordner &apos;%1&apos; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The program sent by the controller cannot be unpacked: %1</source>
        <translation>Das von der Steuerung gesendete Programm kann nicht entpackt werden: %1</translation>
    </message>
    <message>
        <source>The program sent by the controller is no ZIP archive.</source>
        <translation>Das von der Steuerung gesendete Programm ist kein ZIP-Archiv.</translation>
    </message>
</context>
<context>
    <name>ExtractJob</name>
    <message>
        <source>Unpacking the archive...</source>
        <translation>Archiv wird entpackt...</translation>
    </message>
</context>
<context>
    <name>FleetBatch</name>
    <message>
        <source>%1 answered %2</source>
        <translation>%1 antwortete %2</translation>
    </message>
    <message>
        <source>Invalid answer: %1</source>
        <translation>Ungültige Antwort: %1</translation>
    </message>
</context>
<context>
    <name>FleetJobs</name>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
</context>
<context>
    <name>FleetOverview</name>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Not reachable</source>
        <translation>Nicht erreichbar</translation>
    </message>
    <message>
        <source>SSH, not polled</source>
        <translation>SSH, nicht abgefragt</translation>
    </message>
    <message numerus="yes">
        <source>%n running</source>
        <translation>
            <numerusform>%n läuft</numerusform>
            <numerusform>%n laufen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n stopped</source>
        <translation>
            <numerusform>%n gestoppt</numerusform>
            <numerusform>%n gestoppt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not reachable</source>
        <translation>
            <numerusform>%n nicht erreichbar</numerusform>
            <numerusform>%n nicht erreichbar</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n SSH, not polled</source>
        <translation>
            <numerusform>%n SSH, nicht abgefragt</numerusform>
            <numerusform>%n SSH, nicht abgefragt</numerusform>
        </translation>
    </message>
    <message>
        <source>1 controller</source>
        <translation>1 Steuerung</translation>
    </message>
    <message>
        <source>%1 controllers</source>
        <translation>%1 Steuerungen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Upload PLC program</source>
        <translation>SPS-Programm hochladen</translation>
    </message>
    <message>
        <source>Program archive (*.zip *.tar *.tgz *.tar.gz *.tar.bz2 *.tar.xz);;All files (*.*)</source>
        <translation>Programmarchiv (*.zip *.tar *.tgz *.tar.gz *.tar.bz2 *.tar.xz);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Upload %1 to 1 controller?</source>
        <translation>%1 auf 1 Steuerung hochladen?</translation>
    </message>
    <message>
        <source>Upload %1 to %2 controllers?</source>
        <translation>%1 auf %2 Steuerungen hochladen?</translation>
    </message>
    <message>
        <source>All files on Orvo are removed first.</source>
        <translation>Zuvor werden alle Dateien auf Orvo gelöscht.</translation>
    </message>
    <message>
        <source>Download programs into</source>
        <translation>Programme herunterladen nach</translation>
    </message>
    <message>
        <source>Download the program of 1 controller into %1?</source>
        <translation>Das Programm von 1 Steuerung nach %1 herunterladen?</translation>
    </message>
    <message>
        <source>Download the programs of %1 controllers into %2?</source>
        <translation>Die Programme von %1 Steuerungen nach %2 herunterladen?</translation>
    </message>
    <message>
        <source>Save logs into</source>
        <translation>Logs speichern nach</translation>
    </message>
    <message>
        <source>Fetch the logs of 1 controller into %1?</source>
        <translation>Die Logs von 1 Steuerung nach %1 holen?</translation>
    </message>
    <message>
        <source>Fetch the logs of %1 controllers into %2?</source>
        <translation>Die Logs von %1 Steuerungen nach %2 holen?</translation>
    </message>
    <message>
        <source>Before a batch upload</source>
        <translation>Vor einem Hochladen auf mehrere Steuerungen</translation>
    </message>
</context>
<context>
    <name>FleetSelection</name>
    <message>
        <source>No saved connection is in the folder &quot;%1&quot;</source>
        <translation>Im Ordner „%1“ ist keine gespeicherte Verbindung</translation>
    </message>
    <message>
        <source>No saved connection is named &quot;%1&quot;</source>
        <translation>Keine gespeicherte Verbindung heißt „%1“</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder; name one connection</source>
        <translation>„%1“ ist ein Ordner; nennen Sie eine Verbindung</translation>
    </message>
    <message>
        <source>&quot;%1&quot; names %2 connections: %3</source>
        <translation>„%1“ bezeichnet %2 Verbindungen: %3</translation>
    </message>
</context>
<context>
    <name>FleetTableModel</name>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zugriff</translation>
    </message>
    <message>
        <source>Round trip</source>
        <translation>Umlaufzeit</translation>
    </message>
    <message>
        <source>Last answer</source>
        <translation>Letzte Antwort</translation>
    </message>
    <message>
        <source>Last error</source>
        <translation>Letzter Fehler</translation>
    </message>
</context>
<context>
    <name>HostKeyQuestion</name>
    <message>
        <source>The SSH host %1 (port %2) is not known yet.

Key type: %3
Fingerprint: %4

Compare the fingerprint with the one of your Orvo. Do you trust this host? Its key will be added to your known hosts.</source>
        <translation>Der SSH-Host %1 (Port %2) ist noch nicht bekannt.

Schlüsseltyp: %3
Fingerabdruck: %4

Vergleichen Sie den Fingerabdruck mit dem Ihres Orvo. Vertrauen Sie diesem Host? Sein Schlüssel wird zu Ihren bekannten Hosts hinzugefügt.</translation>
    </message>
    <message>
        <source>Unknown SSH host</source>
        <translation>Unbekannter SSH-Host</translation>
    </message>
</context>
<context>
    <name>HttpTransport</name>
    <message>
        <source>The controller could not be reached</source>
        <translation>Die Steuerung ist nicht erreichbar</translation>
    </message>
    <message>
        <source>The controller&apos;s name was not found on the network</source>
        <translation>Der Name der Steuerung wurde im Netzwerk nicht gefunden</translation>
    </message>
    <message>
        <source>The connection to the controller was lost</source>
        <translation>Die Verbindung zur Steuerung ist abgebrochen</translation>
    </message>
    <message numerus="yes">
        <source>The controller did not answer within %n s</source>
        <translation>
            <numerusform>Die Steuerung hat nicht innerhalb von %n s geantwortet</numerusform>
            <numerusform>Die Steuerung hat nicht innerhalb von %n s geantwortet</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>IoFilter</name>
    <message>
        <source>Invalid regular expression at character %1: %2</source>
        <translation>Ungültiger regulärer Ausdruck bei Zeichen %1: %2</translation>
    </message>
</context>
<context>
    <name>IoSnapshot</name>
    <message>
        <source>The file is no I/O snapshot.</source>
        <translation>Die Datei ist kein E/A-Schnappschuss.</translation>
    </message>
    <message>
        <source>The snapshot has version %1, which this program cannot read.</source>
        <translation>Der Schnappschuss hat die Version %1, die dieses Programm nicht lesen kann.</translation>
    </message>
    <message>
        <source>The snapshot holds no list of I/Os.</source>
        <translation>Der Schnappschuss enthält keine Liste von E/As.</translation>
    </message>
    <message>
        <source>An entry of the snapshot lacks the device position, name or kind of its I/O.</source>
        <translation>Einem Eintrag des Schnappschusses fehlen Geräteposition, Name oder Art seines E/A.</translation>
    </message>
    <message>
        <source>The snapshot names I/O &apos;%1&apos; twice.</source>
        <translation>Der Schnappschuss nennt den E/A &apos;%1&apos; zweimal.</translation>
    </message>
    <message>
        <source>Cannot write the snapshot to &apos;%1&apos;: %2</source>
        <translation>Der Schnappschuss kann nicht nach &apos;%1&apos; geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the snapshot &apos;%1&apos;: %2</source>
        <translation>Der Schnappschuss &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large for an I/O snapshot.</source>
        <translation>Die Datei &apos;%1&apos; ist für einen E/A-Schnappschuss zu groß.</translation>
    </message>
    <message>
        <source>The snapshot belongs to controller &apos;%1&apos;, not to &apos;%2&apos;: nothing is written.</source>
        <translation>Der Schnappschuss gehört zur Steuerung &apos;%1&apos;, nicht zu &apos;%2&apos;: Es wird nichts geschrieben.</translation>
    </message>
    <message>
        <source>Output &apos;%1&apos; of device &apos;%2&apos; no longer exists.</source>
        <translation>Ausgang &apos;%1&apos; des Geräts &apos;%2&apos; gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>Output &apos;%1&apos; of device &apos;%2&apos; has changed its kind or length.</source>
        <translation>Ausgang &apos;%1&apos; des Geräts &apos;%2&apos; hat seine Art oder Länge geändert.</translation>
    </message>
    <message>
        <source>(missing)</source>
        <translation>(fehlt)</translation>
    </message>
    <message>
        <source>The value of I/O &apos;%1&apos; is neither true, false nor hexadecimal bytes.</source>
        <translation>Der Wert des E/A &apos;%1&apos; ist weder true, false noch hexadezimale Bytes.</translation>
    </message>
</context>
<context>
    <name>KeptProgram</name>
    <message>
        <source>Cannot load PLC program from Orvo.</source>
        <translation>Das SPS-Programm kann nicht vom Orvo geladen werden.</translation>
    </message>
</context>
<context>
    <name>LogPaneTools</name>
    <message>
        <source>All lines</source>
        <translation>Alle Zeilen</translation>
    </message>
    <message>
        <source>Only matching lines</source>
        <translation>Nur passende Zeilen</translation>
    </message>
    <message>
        <source>Only lines not matching</source>
        <translation>Nur nicht passende Zeilen</translation>
    </message>
    <message>
        <source>Find...</source>
        <translation>Suchen...</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Weitersuchen</translation>
    </message>
    <message>
        <source>Find previous</source>
        <translation>Rückwärts suchen</translation>
    </message>
    <message>
        <source>Go to time...</source>
        <translation>Gehe zu Zeit...</translation>
    </message>
    <message>
        <source>Copy with line numbers</source>
        <translation>Mit Zeilennummern kopieren</translation>
    </message>
    <message>
        <source>Save lines read...</source>
        <translation>Gelesene Zeilen speichern...</translation>
    </message>
    <message>
        <source>Save shown lines...</source>
        <translation>Angezeigte Zeilen speichern...</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Kritisch</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Lines without a level</source>
        <translation>Zeilen ohne Stufe</translation>
    </message>
    <message>
        <source>Go to the next error</source>
        <translation>Zum nächsten Fehler gehen</translation>
    </message>
    <message>
        <source>Go to the next warning</source>
        <translation>Zur nächsten Warnung gehen</translation>
    </message>
    <message>
        <source>The view keeps the newest lines only, so that a log followed for days does not fill the memory. Older lines are still in the log file on the controller.</source>
        <translation>Die Ansicht behält nur die neuesten Zeilen, damit ein tagelang verfolgtes Log den Speicher nicht füllt. Ältere Zeilen stehen weiterhin in der Logdatei auf der Steuerung.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>(search stopped after %1 s)</source>
        <translation>(Suche nach %1 s abgebrochen)</translation>
    </message>
    <message>
        <source>Some levels</source>
        <translation>Einige Stufen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no time. Enter a time as HH:MM or HH:MM:SS, with a date before it as YYYY-MM-DD where needed.</source>
        <translation>„%1“ ist keine Zeit. Geben Sie eine Zeit als HH:MM oder HH:MM:SS ein, bei Bedarf mit einem Datum davor als JJJJ-MM-TT.</translation>
    </message>
    <message>
        <source>The lines of this log have no time stamps.</source>
        <translation>Die Zeilen dieses Logs haben keine Zeitstempel.</translation>
    </message>
    <message>
        <source>Line %1 of the log</source>
        <translation>Zeile %1 des Logs</translation>
    </message>
    <message>
        <source>Time: %1</source>
        <translation>Zeit: %1</translation>
    </message>
    <message>
        <source>Save shown lines</source>
        <translation>Angezeigte Zeilen speichern</translation>
    </message>
    <message>
        <source>Save lines read</source>
        <translation>Gelesene Zeilen speichern</translation>
    </message>
    <message>
        <source>Log files (*.log *.txt);;All files (*)</source>
        <translation>Logdateien (*.log *.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot save the log to %1: %2</source>
        <translation>Das Log kann nicht nach %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Errors: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Warnings: %1</source>
        <translation>Warnungen: %1</translation>
    </message>
    <message>
        <source>Older lines dropped: %1</source>
        <translation>Ältere Zeilen verworfen: %1</translation>
    </message>
    <message>
        <source>Matches: %1</source>
        <translation>Treffer: %1</translation>
    </message>
    <message>
        <source>(lines the expression took too long on: %1)</source>
        <translation>(Zeilen, auf denen der Ausdruck zu lange brauchte: %1)</translation>
    </message>
    <message>
        <source>All levels</source>
        <translation>Alle Stufen</translation>
    </message>
</context>
<context>
    <name>LogQuery</name>
    <message>
        <source>Invalid regular expression at character %1: %2</source>
        <translation>Ungültiger regulärer Ausdruck bei Zeichen %1: %2</translation>
    </message>
</context>
<context>
    <name>LumexaChange</name>
    <message>
        <source>position %1, offset %2</source>
        <translation>Position %1, Offset %2</translation>
    </message>
    <message>
        <source>byte %1, bit %2</source>
        <translation>Byte %1, Bit %2</translation>
    </message>
    <message>
        <source>byte %1, %2 bits</source>
        <translation>Byte %1, %2 Bit</translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>Device added</source>
        <translation>Gerät hinzugefügt</translation>
    </message>
    <message>
        <source>Device removed</source>
        <translation>Gerät entfernt</translation>
    </message>
    <message>
        <source>Device moved</source>
        <translation>Gerät verschoben</translation>
    </message>
    <message>
        <source>IO added</source>
        <translation>E/A hinzugefügt</translation>
    </message>
    <message>
        <source>IO removed</source>
        <translation>E/A entfernt</translation>
    </message>
    <message>
        <source>IO moved</source>
        <translation>E/A verschoben</translation>
    </message>
    <message>
        <source>The Lumexa configuration is larger than %1 MiB.</source>
        <translation>Die Lumexa-Konfiguration ist größer als %1 MiB.</translation>
    </message>
    <message>
        <source>Cannot write a scratch copy of the Lumexa configuration.</source>
        <translation>Eine Arbeitskopie der Lumexa-Konfiguration kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The Lumexa configuration cannot be read: %1</source>
        <translation>Die Lumexa-Konfiguration kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Quit without saving?
Unsaved changes will be lost.</source>
        <translation>Ohne Speichern beenden?
Nicht gespeicherte Änderungen gehen verloren.</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
</context>
<context>
    <name>MqttManager</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot load the MQTT settings dialog. Missing values.</source>
        <translation>Der Dialog der MQTT-Einstellungen kann nicht geladen werden. Es fehlen Werte.</translation>
    </message>
</context>
<context>
    <name>OrvoFiles</name>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot open last directory &apos;%1&apos;.</source>
        <translation>Das zuletzt verwendete Verzeichnis &apos;%1&apos; kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Stopped scanning for files because more than %1 files were found.</source>
        <translation>Die Dateisuche wurde angehalten, weil mehr als %1 Dateien gefunden wurden.</translation>
    </message>
    <message>
        <source>Cannot load the working directory path.</source>
        <translation>Der Pfad des Arbeitsverzeichnisses kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Cannot load file list from Orvo.</source>
        <translation>Die Dateiliste kann nicht vom Orvo geladen werden.</translation>
    </message>
    <message>
        <source>Upgrade your Orvo. This function needs at least &apos;kelmond&apos; 0.11.0.</source>
        <translation>Aktualisieren Sie Ihren Orvo. Diese Funktion benötigt mindestens &apos;kelmond&apos; 0.11.0.</translation>
    </message>
    <message>
        <source>Upgrade your Orvo. This function needs at least &apos;kelmond&apos; 0.9.5.</source>
        <translation>Aktualisieren Sie Ihren Orvo. Diese Funktion benötigt mindestens &apos;kelmond&apos; 0.9.5.</translation>
    </message>
    <message>
        <source>Set as start program.</source>
        <translation>Als Startprogramm festlegen.</translation>
    </message>
    <message>
        <source>Deletes selected files immediately on Orvo.</source>
        <translation>Löscht die ausgewählten Dateien sofort auf dem Orvo.</translation>
    </message>
    <message>
        <source>Choose a local directory first.</source>
        <translation>Wählen Sie zuerst ein lokales Verzeichnis.</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Cannot access the folder &apos;%1&apos; to read files.</source>
        <translation>Kein Zugriff auf den Ordner &apos;%1&apos; möglich, um Dateien zu lesen.</translation>
    </message>
    <message>
        <source>Cannot stop PLC program on Orvo.</source>
        <translation>Das SPS-Programm auf dem Orvo kann nicht gestoppt werden.</translation>
    </message>
    <message>
        <source>File transfer</source>
        <translation>Dateiübertragung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>A PLC program has been uploaded. Check the PLC program settings to see if the correct program is specified as the start program.</source>
        <translation>Ein SPS-Programm wurde hochgeladen. Prüfen Sie in den Einstellungen des SPS-Programms, ob das richtige Programm als Startprogramm festgelegt ist.</translation>
    </message>
    <message>
        <source>Orvo cannot process some parts of the transmission.</source>
        <translation>Der Orvo kann einige Teile der Übertragung nicht verarbeiten.</translation>
    </message>
    <message>
        <source>Errors occurred during transmission.</source>
        <translation>Bei der Übertragung sind Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Cannot start the PLC program on Orvo.</source>
        <translation>Das SPS-Programm auf dem Orvo kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Error while downloading file &apos;%1&apos;.</source>
        <translation>Fehler beim Herunterladen der Datei &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Delete files from Orvo</source>
        <translation>Dateien vom Orvo löschen</translation>
    </message>
    <message>
        <source>Do you want to delete %1 files from Orvo?</source>
        <translation>Wollen Sie %1 Dateien vom Orvo löschen?</translation>
    </message>
    <message>
        <source>Error while deleting file &apos;%1&apos;.</source>
        <translation>Fehler beim Löschen der Datei &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Cannot save settings on Orvo.</source>
        <translation>Die Einstellungen können nicht auf dem Orvo gespeichert werden.</translation>
    </message>
    <message>
        <source>Try saving the values one more time and check the Kelmond log files if the error occurs again.</source>
        <translation>Versuchen Sie erneut, die Werte zu speichern, und prüfen Sie die Kelmond-Logdateien, falls der Fehler wieder auftritt.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists on Orvo. Do you want to overwrite it?</source>
        <translation>Die Datei &apos;%1&apos; ist auf dem Orvo bereits vorhanden. Wollen Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>Existing files kept: %1.</source>
        <translation>Vorhandene Dateien beibehalten: %1.</translation>
    </message>
    <message>
        <source>Files uploaded to Orvo: %1 of %2.</source>
        <translation>Auf den Orvo hochgeladene Dateien: %1 von %2.</translation>
    </message>
    <message>
        <source>Files downloaded: %1 of %2.</source>
        <translation>Heruntergeladene Dateien: %1 von %2.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists on your computer. Do you want to overwrite it?</source>
        <translation>Die Datei &apos;%1&apos; ist auf Ihrem Computer bereits vorhanden. Wollen Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was not downloaded: &apos;%2&apos; on your computer is a symbolic link, and downloads are never written through links.</source>
        <translation>Die Datei &apos;%1&apos; wurde nicht heruntergeladen: &apos;%2&apos; auf Ihrem Computer ist eine symbolische Verknüpfung, und Downloads werden nie über Verknüpfungen geschrieben.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was not downloaded: &apos;%2&apos; on your computer is not a folder.</source>
        <translation>Die Datei &apos;%1&apos; wurde nicht heruntergeladen: &apos;%2&apos; auf Ihrem Computer ist kein Ordner.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was not downloaded: &apos;%2&apos; on your computer is not a plain file.</source>
        <translation>Die Datei &apos;%1&apos; wurde nicht heruntergeladen: &apos;%2&apos; auf Ihrem Computer ist keine normale Datei.</translation>
    </message>
    <message>
        <source>Download the selected files</source>
        <translation>Ausgewählte Dateien herunterladen</translation>
    </message>
</context>
<context>
    <name>OrvoInfo</name>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Cannot load file list.</source>
        <translation>Die Dateiliste kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
</context>
<context>
    <name>OrvoLogfile</name>
    <message>
        <source>Cannot access log file on Orvo.</source>
        <translation>Kein Zugriff auf die Logdatei auf dem Orvo möglich.</translation>
    </message>
</context>
<context>
    <name>OrvoOption</name>
    <message>
        <source>Read-only</source>
        <translation>Nur lesen</translation>
    </message>
    <message>
        <source>Read/write</source>
        <translation>Lesen/Schreiben</translation>
    </message>
    <message>
        <source>Start/stop PLC program and read log files</source>
        <translation>SPS-Programm starten/stoppen und Logdateien lesen</translation>
    </message>
    <message>
        <source>+ Read I/Os in watch mode</source>
        <translation>+ E/As im Beobachtungsmodus lesen</translation>
    </message>
    <message>
        <source>+ Read properties and download PLC program</source>
        <translation>+ Eigenschaften lesen und SPS-Programm herunterladen</translation>
    </message>
    <message>
        <source>+ Upload PLC program</source>
        <translation>+ SPS-Programm hochladen</translation>
    </message>
    <message>
        <source>+ Set properties</source>
        <translation>+ Eigenschaften setzen</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>The MQTT service is not available on your Kelmond version.</source>
        <translation>Der MQTT-Dienst ist in Ihrer Kelmond-Version nicht verfügbar.</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>n. v.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Are you sure you want to deactivate the XML-RPC server? Orvo will no longer be accessible from this program after saving settings.</source>
        <translation>Wollen Sie den XML-RPC-Server wirklich deaktivieren? Nach dem Speichern der Einstellungen ist der Orvo von diesem Programm aus nicht mehr erreichbar.</translation>
    </message>
    <message>
        <source>Applying settings on Orvo.

ACL changes and service settings are applied immediately.</source>
        <translation>Die Einstellungen werden auf dem Orvo übernommen.

ACL-Änderungen und Diensteinstellungen werden sofort wirksam.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot save settings on Orvo
Try saving the values one more time and check the Kelmond log files if the error occurs again.</source>
        <translation>Die Einstellungen können nicht auf dem Orvo gespeichert werden
Versuchen Sie erneut, die Werte zu speichern, und prüfen Sie die Kelmond-Logdateien, falls der Fehler wieder auftritt.</translation>
    </message>
    <message>
        <source>Unknown action %1</source>
        <translation>Unbekannte Aktion %1</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Another client changed these settings on Orvo while this dialog was open. Their new values were kept:
%1</source>
        <translation>Ein anderer Client hat diese Einstellungen auf dem Orvo geändert, während dieser Dialog offen war. Ihre neuen Werte wurden beibehalten:
%1</translation>
    </message>
    <message>
        <source>Access list of the Kavrin server</source>
        <translation>Zugriffsliste des Kavrin-Servers</translation>
    </message>
    <message>
        <source>Access list of the XML-RPC server</source>
        <translation>Zugriffsliste des XML-RPC-Servers</translation>
    </message>
</context>
<context>
    <name>OrvoPlcList</name>
    <message>
        <source>(unusable saved connection)</source>
        <translation>(nicht verwendbare gespeicherte Verbindung)</translation>
    </message>
    <message>
        <source>This saved connection cannot be used: %1
It is kept as stored until you edit or delete it.</source>
        <translation>Diese gespeicherte Verbindung kann nicht verwendet werden: %1
Sie bleibt unverändert gespeichert, bis Sie sie bearbeiten oder löschen.</translation>
    </message>
    <message>
        <source>A connection without a display name cannot be saved (address: &quot;%1&quot;).</source>
        <translation>Eine Verbindung ohne Anzeigenamen kann nicht gespeichert werden (Adresse: &quot;%1&quot;).</translation>
    </message>
    <message>
        <source>The connection &quot;%1&quot; has no address and cannot be saved.</source>
        <translation>Die Verbindung &quot;%1&quot; hat keine Adresse und kann nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The connection &quot;%1&quot; needs a port.</source>
        <translation>Die Verbindung &quot;%1&quot; benötigt einen Port.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>If you remove this folder, all contained items will be removed as well.

Do you want to delete the folder and all contained items?</source>
        <translation>Wenn Sie diesen Ordner entfernen, werden auch alle darin enthaltenen Einträge entfernt.

Wollen Sie den Ordner mit allen enthaltenen Einträgen löschen?</translation>
    </message>
</context>
<context>
    <name>OrvoProgram</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>You must select a start program before uploading the settings.</source>
        <translation>Sie müssen ein Startprogramm auswählen, bevor Sie die Einstellungen hochladen.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Cannot save settings on Orvo.
Try saving the values one more time and check the Kelmond log files if the error occurs again.</source>
        <translation>Die Einstellungen können nicht auf dem Orvo gespeichert werden.
Versuchen Sie erneut, die Werte zu speichern, und prüfen Sie die Kelmond-Logdateien, falls der Fehler wieder auftritt.</translation>
    </message>
    <message>
        <source>Save ZIP archive</source>
        <translation>ZIP-Archiv speichern</translation>
    </message>
    <message>
        <source>ZIP archive (*.zip);;All files (*.*)</source>
        <translation>ZIP-Archiv (*.zip);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Save TGZ archive</source>
        <translation>TGZ-Archiv speichern</translation>
    </message>
    <message>
        <source>TGZ archive (*.tgz);;All files (*.*)</source>
        <translation>TGZ-Archiv (*.tgz);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Cannot load PLC program from Orvo.</source>
        <translation>Das SPS-Programm kann nicht vom Orvo geladen werden.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Transfer successfully completed.</source>
        <translation>Übertragung erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Cannot save the archive or extract the files.
Try again.</source>
        <translation>Das Archiv kann nicht gespeichert oder seine Dateien können nicht entpackt werden.
Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Upload content of ZIP archive</source>
        <translation>Inhalt eines ZIP-Archivs hochladen</translation>
    </message>
    <message>
        <source>Upload content of TAR archive</source>
        <translation>Inhalt eines TAR-Archivs hochladen</translation>
    </message>
    <message>
        <source>TAR archive (*.tgz);;All files (*.*)</source>
        <translation>TAR-Archiv (*.tgz);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>The selected file is not a ZIP archive.</source>
        <translation>Die ausgewählte Datei ist kein ZIP-Archiv.</translation>
    </message>
    <message>
        <source>The selected file is not a TAR archive.</source>
        <translation>Die ausgewählte Datei ist kein TAR-Archiv.</translation>
    </message>
    <message>
        <source>Cannot extract the archive; nothing was sent.
%1</source>
        <translation>Das Archiv kann nicht entpackt werden; es wurde nichts gesendet.
%1</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>No files to upload</source>
        <translation>Keine Dateien zum Hochladen</translation>
    </message>
    <message>
        <source>No files found in the selected location or archive.</source>
        <translation>Am ausgewählten Ort oder im ausgewählten Archiv wurden keine Dateien gefunden.</translation>
    </message>
    <message>
        <source>Cannot delete files on Orvo.
Upload aborted. Try again.</source>
        <translation>Die Dateien auf dem Orvo können nicht gelöscht werden.
Hochladen abgebrochen. Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>The PLC program was transferred successfully.</source>
        <translation>Das SPS-Programm wurde erfolgreich übertragen.</translation>
    </message>
    <message>
        <source>There is no Lumexa configuration in this archive.</source>
        <translation>Dieses Archiv enthält keine Lumexa-Konfiguration.</translation>
    </message>
    <message>
        <source>Orvo cannot process some parts of the transmission.</source>
        <translation>Der Orvo kann einige Teile der Übertragung nicht verarbeiten.</translation>
    </message>
    <message>
        <source>Errors occurred during transmission.</source>
        <translation>Bei der Übertragung sind Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Upload Lumexa file</source>
        <translation>Lumexa-Datei hochladen</translation>
    </message>
    <message>
        <source>Lumexa file (*.rsc);;All files (*.*)</source>
        <translation>Lumexa-Datei (*.rsc);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Reset Kavrin driver</source>
        <translation>Kavrin-Treiber zurücksetzen</translation>
    </message>
    <message>
        <source>Reset Kavrin driver after successfully uploading the new Lumexa configuration?
The process image will be interrupted for a short time.</source>
        <translation>Den Kavrin-Treiber nach dem erfolgreichen Hochladen der neuen Lumexa-Konfiguration zurücksetzen?
Das Prozessabbild wird kurzzeitig unterbrochen.</translation>
    </message>
    <message>
        <source>Network error while sending data to Orvo.
Try again.</source>
        <translation>Netzwerkfehler beim Senden der Daten an den Orvo.
Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>The transfer of the Lumexa configuration and the reset of Kavrin have been successfully executed.</source>
        <translation>Die Lumexa-Konfiguration wurde erfolgreich übertragen und Kavrin erfolgreich zurückgesetzt.</translation>
    </message>
    <message>
        <source>The Lumexa configuration was successfully transferred.</source>
        <translation>Die Lumexa-Konfiguration wurde erfolgreich übertragen.</translation>
    </message>
    <message>
        <source>Cannot process the transferred file.</source>
        <translation>Die übertragene Datei kann nicht verarbeitet werden.</translation>
    </message>
    <message>
        <source>Cannot find main elements in Lumexa file.</source>
        <translation>In der Lumexa-Datei sind die Hauptelemente nicht zu finden.</translation>
    </message>
    <message>
        <source>Cannot find contained devices on Orvo.
The configuration may be from a newer Lumexa version.</source>
        <translation>Die enthaltenen Geräte sind auf dem Orvo nicht zu finden.
Die Konfiguration stammt möglicherweise aus einer neueren Lumexa-Version.</translation>
    </message>
    <message>
        <source>Cannot load KVD catalog on Orvo.</source>
        <translation>Der KVD-Katalog auf dem Orvo kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Cannot write Lumexa configuration on Orvo.</source>
        <translation>Die Lumexa-Konfiguration kann nicht auf den Orvo geschrieben werden.</translation>
    </message>
    <message>
        <source>The Lumexa configuration has been saved successfully.
An error occurred on Kavrin reset.</source>
        <translation>Die Lumexa-Konfiguration wurde erfolgreich gespeichert.
Beim Zurücksetzen von Kavrin ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Save Lumexa file</source>
        <translation>Lumexa-Datei speichern</translation>
    </message>
    <message>
        <source>Cannot load Lumexa file from Orvo.</source>
        <translation>Die Lumexa-Datei kann nicht vom Orvo geladen werden.</translation>
    </message>
    <message>
        <source>Lumexa configuration saved to:
%1.</source>
        <translation>Lumexa-Konfiguration gespeichert unter:
%1.</translation>
    </message>
    <message>
        <source>Save Kavrin file</source>
        <translation>Kavrin-Datei speichern</translation>
    </message>
    <message>
        <source>Process image file (*.img);;All files (*.*)</source>
        <translation>Prozessabbilddatei (*.img);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Cannot load process image from Orvo.</source>
        <translation>Das Prozessabbild kann nicht vom Orvo geladen werden.</translation>
    </message>
    <message>
        <source>Process image saved to:
%1.</source>
        <translation>Prozessabbild gespeichert unter:
%1.</translation>
    </message>
    <message>
        <source>Upload PLC program</source>
        <translation>SPS-Programm hochladen</translation>
    </message>
    <message>
        <source>... and %1 more (the full list is in the log)</source>
        <translation>... und %1 weitere (die vollständige Liste steht im Protokoll)</translation>
    </message>
    <message>
        <source>These entries of the archive were not unpacked and are not sent:
%1

Upload the other files?</source>
        <translation>Diese Einträge des Archivs wurden nicht entpackt und werden nicht gesendet:
%1

Die übrigen Dateien hochladen?</translation>
    </message>
    <message>
        <source>Cannot save the Lumexa configuration to:
%1
%2</source>
        <translation>Die Lumexa-Konfiguration kann nicht gespeichert werden unter:
%1
%2</translation>
    </message>
    <message>
        <source>Cannot save the process image to:
%1
%2</source>
        <translation>Das Prozessabbild kann nicht gespeichert werden unter:
%1
%2</translation>
    </message>
    <message>
        <source>Saving settings on Orvo.

The settings of the PLC program have changed: your PLC program will be restarted.</source>
        <translation>Einstellungen werden auf dem Orvo gespeichert.

Die Einstellungen des SPS-Programms wurden geändert: Ihr SPS-Programm wird neu gestartet.</translation>
    </message>
    <message>
        <source>Upload content of folder</source>
        <translation>Inhalt eines Ordners hochladen</translation>
    </message>
    <message>
        <source>The selected folder cannot be read.</source>
        <translation>Der ausgewählte Ordner kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>There is no Lumexa configuration in this folder.</source>
        <translation>In diesem Ordner gibt es keine Lumexa-Konfiguration.</translation>
    </message>
    <message>
        <source>The selected PLC start program &quot;%1&quot; is neither in the uploaded files nor on Orvo.
Check the PLC start program field.</source>
        <translation>Das ausgewählte SPS-Startprogramm „%1“ ist weder unter den hochgeladenen Dateien noch auf dem Orvo.
Prüfen Sie das Feld für das SPS-Startprogramm.</translation>
    </message>
    <message>
        <source>Restore PLC program</source>
        <translation>SPS-Programm wiederherstellen</translation>
    </message>
    <message>
        <source>The kept version cannot be unpacked: %1</source>
        <translation>Die aufbewahrte Version kann nicht entpackt werden: %1</translation>
    </message>
    <message>
        <source>The kept version holds no files.</source>
        <translation>Die aufbewahrte Version enthält keine Dateien.</translation>
    </message>
</context>
<context>
    <name>OssLicenses</name>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Author: </source>
        <translation>Autor: </translation>
    </message>
    <message>
        <source>URL: </source>
        <translation>URL: </translation>
    </message>
    <message>
        <source>License: </source>
        <translation>Lizenz: </translation>
    </message>
</context>
<context>
    <name>OverwriteQuestion</name>
    <message>
        <source>Overwrite files</source>
        <translation>Dateien überschreiben</translation>
    </message>
</context>
<context>
    <name>Pellicon</name>
    <message>
        <source>Connecting to Orvo</source>
        <translation>Verbinde mit Orvo</translation>
    </message>
    <message>
        <source>Connected to Orvo</source>
        <translation>Mit Orvo verbunden</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Cannot connect to the Kelmond service through the SSH tunnel.

Service activation and reconnection in progress. The settings can be changed at any time via Cockpit.</source>
        <translation>Keine Verbindung zum Kelmond-Dienst durch den SSH-Tunnel möglich.

Der Dienst wird aktiviert und die Verbindung neu aufgebaut. Die Einstellungen können jederzeit über Cockpit geändert werden.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Kavrin reset completed successfully.</source>
        <translation>Kavrin wurde erfolgreich zurückgesetzt.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Kavrin reset could not be completed.</source>
        <translation>Kavrin konnte nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The watch mode is not supported in version %1 of Kelmond on your Orvo. At least version 0.5.3 is required. The python3-zentrio module may be missing or older than version 2.0.0.</source>
        <translation>Der Beobachtungsmodus wird von Kelmond in Version %1 auf Ihrem Orvo nicht unterstützt. Mindestens Version 0.5.3 ist nötig. Das Modul python3-zentrio fehlt möglicherweise oder ist älter als Version 2.0.0.</translation>
    </message>
    <message>
        <source>Cannot load this function, because your ACL level is too low.
At least level 1 to read or level 3 to write is required.</source>
        <translation>Diese Funktion kann nicht geladen werden, weil Ihre ACL-Stufe zu niedrig ist.
Zum Lesen ist mindestens Stufe 1, zum Schreiben Stufe 3 nötig.</translation>
    </message>
    <message>
        <source>Cannot load Lumexa configuration.
Check hardware configuration in Lumexa.</source>
        <translation>Die Lumexa-Konfiguration kann nicht geladen werden.
Prüfen Sie die Hardwarekonfiguration in Lumexa.</translation>
    </message>
    <message>
        <source>This connection is no longer saved.</source>
        <translation>Diese Verbindung ist nicht mehr gespeichert.</translation>
    </message>
    <message>
        <source>The Kelmond service on your Orvo did not answer.
Check the connection and try again.</source>
        <translation>Der Kelmond-Dienst auf Ihrem Orvo hat nicht geantwortet.
Prüfen Sie die Verbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Simulator started</source>
        <translation>Simulator gestartet</translation>
    </message>
    <message>
        <source>Cannot start</source>
        <translation>Start nicht möglich</translation>
    </message>
    <message>
        <source>Cannot start the simulator. The Lumexa file might be invalid or you do not have write permissions for &apos;%1&apos;.</source>
        <translation>Der Simulator kann nicht gestartet werden. Die Lumexa-Datei ist möglicherweise ungültig, oder Sie haben keine Schreibrechte für &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>XML-RPC access mode in the Kelmond configuration is too low to access this dialog.</source>
        <translation>Der XML-RPC-Zugriffsmodus in der Kelmond-Konfiguration ist für diesen Dialog zu niedrig.</translation>
    </message>
    <message>
        <source>This version of Log Viewer is not supported in version %1 of Kelmond on your Orvo. At least version 0.4.1 is required.</source>
        <translation>Diese Version der Log-Anzeige wird von Kelmond in Version %1 auf Ihrem Orvo nicht unterstützt. Mindestens Version 0.4.1 ist nötig.</translation>
    </message>
    <message>
        <source>The version of Kelmond on your Orvo (%1) is too old. This version of Pellicon requires at least version 0.6.0 of Kelmond. Update your Orvo.</source>
        <translation>Die Kelmond-Version auf Ihrem Orvo (%1) ist zu alt. Diese Version von Pellicon benötigt mindestens Version 0.6.0 von Kelmond. Aktualisieren Sie Ihren Orvo.</translation>
    </message>
    <message>
        <source>Reset to Lumexa defaults</source>
        <translation>Auf Lumexa-Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Do you want to reset your process image to %1 values?
You have to stop other Zentrio programs before doing that, because they could reset the outputs.</source>
        <translation>Wollen Sie Ihr Prozessabbild auf %1 zurücksetzen?
Sie müssen vorher andere Zentrio-Programme stoppen, weil diese die Ausgänge zurücksetzen könnten.</translation>
    </message>
    <message>
        <source>zero</source>
        <translation>Nullwerte</translation>
    </message>
    <message>
        <source>Lumexa defaults</source>
        <translation>Lumexa-Standardwerte</translation>
    </message>
    <message>
        <source>Controller:</source>
        <translation>Steuerung:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Lumexa file:</source>
        <translation>Lumexa-Datei:</translation>
    </message>
    <message>
        <source>Process image:</source>
        <translation>Prozessabbild:</translation>
    </message>
    <message>
        <source>%1 through SSH tunnel (port %2)</source>
        <translation>%1 über SSH-Tunnel (Port %2)</translation>
    </message>
    <message>
        <source>Lumexa configuration</source>
        <translation>Lumexa-Konfiguration</translation>
    </message>
    <message>
        <source>No web browser could be opened. Open this address in a browser:

%1</source>
        <translation>Es konnte kein Webbrowser geöffnet werden. Öffnen Sie diese Adresse in einem Browser:

%1</translation>
    </message>
    <message>
        <source>Reset Kavrin driver</source>
        <translation>Kavrin-Treiber zurücksetzen</translation>
    </message>
    <message>
        <source>Are you sure you want to reset the Kavrin driver?
The Lumexa configuration will be reloaded. During that time, the process image will be interrupted and could cause errors on running control programs.</source>
        <translation>Wollen Sie den Kavrin-Treiber wirklich zurücksetzen?
Die Lumexa-Konfiguration wird neu geladen. Währenddessen ist das Prozessabbild unterbrochen, was bei laufenden Steuerprogrammen zu Fehlern führen kann.</translation>
    </message>
    <message>
        <source>Simulator is running.

Use the additional Zentrio parameters:
procimg=%1
configrsc=%2

The main window shows both files in its header.</source>
        <translation>Der Simulator läuft.

Verwenden Sie die zusätzlichen Zentrio-Parameter:
procimg=%1
configrsc=%2

Das Hauptfenster zeigt beide Dateien in seiner Kopfzeile.</translation>
    </message>
    <message>
        <source>Stop PLC program</source>
        <translation>SPS-Programm stoppen</translation>
    </message>
    <message>
        <source>Stop the control program on &quot;%1&quot;?
The machine it controls stops with it.</source>
        <translation>Das Steuerprogramm auf „%1“ stoppen?
Die Maschine, die es steuert, hält damit an.</translation>
    </message>
</context>
<context>
    <name>PlotImage</name>
    <message>
        <source>The SVG image could not be made.</source>
        <translation>Das SVG-Bild konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The PNG image could not be made.</source>
        <translation>Das PNG-Bild konnte nicht erstellt werden.</translation>
    </message>
</context>
<context>
    <name>ProgramUpload</name>
    <message>
        <source>The file is neither a ZIP nor a TAR archive.</source>
        <translation>Die Datei ist weder ein ZIP- noch ein TAR-Archiv.</translation>
    </message>
    <message>
        <source>No files found in the selected location or archive.</source>
        <translation>Am ausgewählten Ort oder im ausgewählten Archiv wurden keine Dateien gefunden.</translation>
    </message>
    <message>
        <source>Cannot delete files on Orvo. Upload aborted.</source>
        <translation>Die Dateien auf Orvo können nicht gelöscht werden. Hochladen abgebrochen.</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Orvo refused the file &quot;%1&quot;.</source>
        <translation>Orvo hat die Datei „%1“ abgelehnt.</translation>
    </message>
</context>
<context>
    <name>ProgramVersions</name>
    <message>
        <source>Added: %1, changed: %2, removed: %3, renamed: %4, unchanged: %5.</source>
        <translation>Hinzugefügt: %1, geändert: %2, entfernt: %3, umbenannt: %4, unverändert: %5.</translation>
    </message>
    <message>
        <source>Program versions of %1</source>
        <translation>Programmversionen von %1</translation>
    </message>
    <message>
        <source>The programs that uploads replaced on this controller, kept on this computer, newest first. Double-click a note to change it.</source>
        <translation>Die Programme, die das Hochladen auf dieser Steuerung ersetzt hat, aufbewahrt auf diesem Computer, das neueste zuerst. Doppelklicken Sie eine Notiz, um sie zu ändern.</translation>
    </message>
    <message>
        <source>No version is kept yet: the first upload keeps the program it replaces.</source>
        <translation>Noch keine Version aufbewahrt: Das erste Hochladen bewahrt das Programm auf, das es ersetzt.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Start program</source>
        <translation>Startprogramm</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>&amp;Restore...</source>
        <translation>&amp;Wiederherstellen...</translation>
    </message>
    <message>
        <source>Upload this version in place of the program on Orvo; its files are compared with Orvo&apos;s first and the program it replaces is kept.</source>
        <translation>Diese Version anstelle des Programms auf dem Orvo hochladen; ihre Dateien werden zuerst mit denen des Orvo verglichen, und das ersetzte Programm wird aufbewahrt.</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Show the files of this version.</source>
        <translation>Die Dateien dieser Version zeigen.</translation>
    </message>
    <message>
        <source>Show what differs between the two selected versions.</source>
        <translation>Zeigen, worin sich die beiden gewählten Versionen unterscheiden.</translation>
    </message>
    <message>
        <source>Compare with &amp;folder...</source>
        <translation>Mit &amp;Ordner vergleichen...</translation>
    </message>
    <message>
        <source>Show what an upload of a folder on this computer would change in this version.</source>
        <translation>Zeigen, was das Hochladen eines Ordners dieses Computers an dieser Version ändern würde.</translation>
    </message>
    <message>
        <source>Safety net</source>
        <translation>Sicherheitsnetz</translation>
    </message>
    <message>
        <source>&amp;Show changes before upload</source>
        <translation>Änderungen vor dem Hochladen &amp;zeigen</translation>
    </message>
    <message>
        <source>Download the program on Orvo before each upload to this controller, show what the upload changes and keep the program it replaces.</source>
        <translation>Vor jedem Hochladen auf diese Steuerung das Programm des Orvo herunterladen, zeigen, was das Hochladen ändert, und das ersetzte Programm aufbewahren.</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source>Versions kept per controller, at &amp;most:</source>
        <translation>Aufbewahrte Versionen je Steuerung, &amp;höchstens:</translation>
    </message>
    <message>
        <source>Disk space per controller, at mos&amp;t:</source>
        <translation>Speicherplatz je Steuerung, höchs&amp;tens:</translation>
    </message>
    <message>
        <source>The oldest versions go when the next one is kept beyond these bounds.</source>
        <translation>Die ältesten Versionen werden gelöscht, sobald die nächste über diese Grenzen hinaus aufbewahrt wird.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Your access level does not allow uploading programs.</source>
        <translation>Ihre Zugriffsstufe erlaubt kein Hochladen von Programmen.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot make a folder for the files: %1</source>
        <translation>Kann keinen Ordner für die Dateien anlegen: %1</translation>
    </message>
    <message>
        <source>Open version</source>
        <translation>Version öffnen</translation>
    </message>
    <message>
        <source>Files of the version of %1</source>
        <translation>Dateien der Version vom %1</translation>
    </message>
    <message>
        <source>Copies of the kept files, read-only. Double-click a file to open it with the program of this computer for its kind.</source>
        <translation>Kopien der aufbewahrten Dateien, schreibgeschützt. Doppelklicken Sie eine Datei, um sie mit dem Programm dieses Computers für ihre Art zu öffnen.</translation>
    </message>
    <message>
        <source>Compare versions</source>
        <translation>Versionen vergleichen</translation>
    </message>
    <message>
        <source>Before: the version of %1
After: the version of %2</source>
        <translation>Vorher: die Version vom %1
Nachher: die Version vom %2</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>Compare with folder</source>
        <translation>Mit Ordner vergleichen</translation>
    </message>
    <message>
        <source>Before: the version of %1
After: the folder %2, as an upload would send it</source>
        <translation>Vorher: die Version vom %1
Nachher: der Ordner %2, wie ein Hochladen ihn senden würde</translation>
    </message>
    <message>
        <source>In the version</source>
        <translation>In der Version</translation>
    </message>
    <message>
        <source>In the folder</source>
        <translation>Im Ordner</translation>
    </message>
    <message>
        <source>folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Com&amp;pare</source>
        <translation>&amp;Vergleichen</translation>
    </message>
</context>
<context>
    <name>SSHAuth</name>
    <message>
        <source>Cannot save password</source>
        <translation>Passwort kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Cannot save password to operating system&apos;s password store.

The operating system may not support saving passwords. This could be due to missing libraries or programs.

This is not a Pellicon error.</source>
        <translation>Das Passwort kann nicht im Passwortspeicher des Betriebssystems gespeichert werden.

Das Betriebssystem unterstützt das Speichern von Passwörtern möglicherweise nicht. Das kann an fehlenden Bibliotheken oder Programmen liegen.

Dies ist kein Fehler von Pellicon.</translation>
    </message>
</context>
<context>
    <name>SendFile</name>
    <message>
        <source>The file &apos;%1&apos; is %2 large; a transfer takes files of at most %3.</source>
        <translation>Die Datei &apos;%1&apos; ist %2 groß; eine Übertragung nimmt Dateien bis höchstens %3.</translation>
    </message>
    <message>
        <source>Cannot read the file &apos;%1&apos;: %2</source>
        <translation>Die Datei &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the file &apos;%1&apos;: it is no regular file.</source>
        <translation>Die Datei &apos;%1&apos; kann nicht gelesen werden: sie ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; changed while it was read; it was not sent.</source>
        <translation>Die Datei &apos;%1&apos; hat sich beim Lesen geändert; sie wurde nicht gesendet.</translation>
    </message>
    <message>
        <source>Not enough memory to send the file &apos;%1&apos;.</source>
        <translation>Nicht genug Arbeitsspeicher, um die Datei &apos;%1&apos; zu senden.</translation>
    </message>
</context>
<context>
    <name>Simulator</name>
    <message>
        <source>Select downloaded Lumexa file</source>
        <translation>Heruntergeladene Lumexa-Datei auswählen</translation>
    </message>
    <message>
        <source>Lumexa file (*.rsc);;All files (*.*)</source>
        <translation>Lumexa-Datei (*.rsc);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>The Lumexa file &apos;%1&apos; cannot be its own process image. Choose a Lumexa file whose name does not end in &quot;.img&quot;.</source>
        <translation>Die Lumexa-Datei &apos;%1&apos; kann nicht ihr eigenes Prozessabbild sein. Wählen Sie eine Lumexa-Datei, deren Name nicht auf &quot;.img&quot; endet.</translation>
    </message>
</context>
<context>
    <name>SimulatorBackend</name>
    <message>
        <source>&apos;%1&apos; is not a plain file and cannot serve as process image.</source>
        <translation>&apos;%1&apos; ist keine normale Datei und kann nicht als Prozessabbild dienen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; has %2 bytes, but a process image has %3 bytes. Choose another file or start with an empty process image.</source>
        <translation>Die Datei &apos;%1&apos; hat %2 Bytes, ein Prozessabbild hat aber %3 Bytes. Wählen Sie eine andere Datei, oder starten Sie mit einem leeren Prozessabbild.</translation>
    </message>
    <message>
        <source>Cannot create the process image &apos;%1&apos;: %2</source>
        <translation>Das Prozessabbild &apos;%1&apos; kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot write the process image &apos;%1&apos;: %2</source>
        <translation>Das Prozessabbild &apos;%1&apos; kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The Lumexa file &apos;%1&apos; cannot be its own process image.</source>
        <translation>Die Lumexa-Datei &apos;%1&apos; kann nicht ihr eigenes Prozessabbild sein.</translation>
    </message>
</context>
<context>
    <name>SnapshotCompare</name>
    <message>
        <source>The snapshot belongs to controller &apos;%1&apos;, not to &apos;%2&apos;: its outputs cannot be written back.</source>
        <translation>Der Schnappschuss gehört zur Steuerung &apos;%1&apos;, nicht zu &apos;%2&apos;: Seine Ausgänge können nicht zurückgeschrieben werden.</translation>
    </message>
    <message>
        <source>Snapshot: %1
Compared with: %2</source>
        <translation>Schnappschuss: %1
Verglichen mit: %2</translation>
    </message>
    <message>
        <source>output</source>
        <translation>Ausgang</translation>
    </message>
    <message>
        <source>input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error while getting values from Orvo</source>
        <translation>Fehler beim Lesen der Werte vom Orvo</translation>
    </message>
    <message>
        <source>the live values of &apos;%1&apos;</source>
        <translation>den aktuellen Werten von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Compare with snapshot</source>
        <translation>Mit Schnappschuss vergleichen</translation>
    </message>
    <message>
        <source>I/O snapshots (*.json);;All files (*)</source>
        <translation>E/A-Schnappschüsse (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Bytes: %1</source>
        <translation>Bytes: %1</translation>
    </message>
</context>
<context>
    <name>StrictJson</name>
    <message>
        <source>The file is not JSON: %1 at offset %2.</source>
        <translation>Die Datei ist kein JSON: %1 an Position %2.</translation>
    </message>
    <message>
        <source>The file names the key &apos;%1&apos; twice in one object.</source>
        <translation>Die Datei nennt den Schlüssel &apos;%1&apos; zweimal in einem Objekt.</translation>
    </message>
</context>
<context>
    <name>TextDiff</name>
    <message>
        <source>\ No line feed at the end of the file</source>
        <translation>\ Kein Zeilenvorschub am Ende der Datei</translation>
    </message>
</context>
<context>
    <name>TraceRangeDialog</name>
    <message>
        <source>The lane of %1 spans these values; values beyond them stay at its edge.</source>
        <translation>Die Bahn von %1 reicht über diese Werte; Werte darüber hinaus bleiben an ihrem Rand.</translation>
    </message>
    <message>
        <source>The first value must be below the second.</source>
        <translation>Der erste Wert muss kleiner als der zweite sein.</translation>
    </message>
    <message>
        <source>Type two numbers, such as 0, -2.5 or 0x1F.</source>
        <translation>Geben Sie zwei Zahlen ein, etwa 0, -2,5 oder 0x1F.</translation>
    </message>
</context>
<context>
    <name>TraceSetup</name>
    <message>
        <source>%1 holds the unknown key &apos;%2&apos;.</source>
        <translation>%1 enthält den unbekannten Schlüssel &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be a whole number from %3 to %4.</source>
        <translation>%1: &apos;%2&apos; muss eine ganze Zahl von %3 bis %4 sein.</translation>
    </message>
    <message>
        <source>I/O %1</source>
        <translation>E/A %1</translation>
    </message>
    <message>
        <source>%1 is no object.</source>
        <translation>%1 ist kein Objekt.</translation>
    </message>
    <message>
        <source>%1 names no I/O.</source>
        <translation>%1 nennt keine E/A.</translation>
    </message>
    <message>
        <source>%1 shows its value in a format this program does not know.</source>
        <translation>%1 zeigt seinen Wert in einem Format, das dieses Programm nicht kennt.</translation>
    </message>
    <message>
        <source>The trigger</source>
        <translation>Der Trigger</translation>
    </message>
    <message>
        <source>The trigger has no I/O to watch.</source>
        <translation>Der Trigger hat keine E/A zu beobachten.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be one of rises, falls, crosses and equals.</source>
        <translation>%1: &apos;%2&apos; muss einer von rises, falls, crosses und equals sein.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be a number.</source>
        <translation>%1: &apos;%2&apos; muss eine Zahl sein.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be true or false.</source>
        <translation>%1: &apos;%2&apos; muss true oder false sein.</translation>
    </message>
    <message>
        <source>The file is larger than %1 bytes; no trace setup is.</source>
        <translation>Die Datei ist größer als %1 Byte; keine Aufzeichnungseinstellung ist so groß.</translation>
    </message>
    <message>
        <source>The file is no trace setup.</source>
        <translation>Die Datei ist keine Aufzeichnungseinstellung.</translation>
    </message>
    <message>
        <source>The trace setup has version %1, which this program cannot read.</source>
        <translation>Die Aufzeichnungseinstellung hat die Version %1, die dieses Programm nicht lesen kann.</translation>
    </message>
    <message>
        <source>The trace setup</source>
        <translation>Die Aufzeichnungseinstellung</translation>
    </message>
    <message>
        <source>The trace setup holds no list of I/Os.</source>
        <translation>Die Aufzeichnungseinstellung enthält keine Liste von E/As.</translation>
    </message>
    <message>
        <source>The trace setup holds %1 I/Os; a trend shows at most %2.</source>
        <translation>Die Aufzeichnungseinstellung enthält %1 E/As; ein Trend zeigt höchstens %2.</translation>
    </message>
    <message>
        <source>I/O %1 is in the trace setup twice.</source>
        <translation>E/A %1 steht zweimal in der Aufzeichnungseinstellung.</translation>
    </message>
    <message>
        <source>Cannot write the trace setup to &apos;%1&apos;: %2</source>
        <translation>Die Aufzeichnungseinstellung kann nicht nach &apos;%1&apos; geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the trace setup &apos;%1&apos;: %2</source>
        <translation>Die Aufzeichnungseinstellung &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; and &apos;%3&apos; must both be numbers.</source>
        <translation>%1: &apos;%2&apos; und &apos;%3&apos; müssen beide Zahlen sein.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be below &apos;%3&apos;.</source>
        <translation>%1: &apos;%2&apos; muss kleiner als &apos;%3&apos; sein.</translation>
    </message>
</context>
<context>
    <name>TreeCompare</name>
    <message>
        <source>Cannot read the file &apos;%1&apos; to compare it.</source>
        <translation>Die Datei &apos;%1&apos; kann zum Vergleichen nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>TrendCsv</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>TrendCursors</name>
    <message>
        <source>gap</source>
        <translation>Lücke</translation>
    </message>
    <message>
        <source>no value</source>
        <translation>kein Wert</translation>
    </message>
    <message>
        <source>%1%2 ms</source>
        <translation>%1%2 ms</translation>
    </message>
    <message>
        <source>%1%2 s</source>
        <translation>%1%2 s</translation>
    </message>
    <message>
        <source>%1%2 min %3 s</source>
        <translation>%1%2 min %3 s</translation>
    </message>
</context>
<context>
    <name>TrendRecorder</name>
    <message>
        <source>The file was removed.</source>
        <translation>Die Datei wurde entfernt.</translation>
    </message>
    <message>
        <source>Recording to %1 ended: %2</source>
        <translation>Die Aufzeichnung in %1 wurde beendet: %2</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>30 s</source>
        <translation>30 s</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 min</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The traces cannot change while recording. Stop the recording first.</source>
        <translation>Während der Aufzeichnung können die Kurven nicht geändert werden. Beenden Sie zuerst die Aufzeichnung.</translation>
    </message>
    <message>
        <source>A trend shows at most %1 traces. Remove one to add &apos;%2&apos;.</source>
        <translation>Ein Trend zeigt höchstens %1 Kurven. Entfernen Sie eine, um &apos;%2&apos; hinzuzufügen.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is shown as text and cannot be plotted. Switch it to a number format to trace it.</source>
        <translation>&apos;%1&apos; wird als Text angezeigt und kann nicht gezeichnet werden. Stellen Sie ein Zahlenformat ein, um den Verlauf aufzuzeichnen.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>Fort&amp;setzen</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>Device %1</source>
        <translation>Gerät %1</translation>
    </message>
    <message>
        <source>Stop recor&amp;ding</source>
        <translation>Aufzeichnung &amp;beenden</translation>
    </message>
    <message>
        <source>Record to &amp;file...</source>
        <translation>In &amp;Datei aufzeichnen...</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>CSV exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message numerus="yes">
        <source>%n value line(s) exported.</source>
        <translation>
            <numerusform>%n Wertezeile exportiert.</numerusform>
            <numerusform>%n Wertezeilen exportiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Record to file</source>
        <translation>In Datei aufzeichnen</translation>
    </message>
    <message>
        <source>Recording: %1</source>
        <translation>Aufzeichnung: %1</translation>
    </message>
    <message>
        <source>Recorded: %1</source>
        <translation>Aufgezeichnet: %1</translation>
    </message>
    <message>
        <source>Trend (ended at %1)</source>
        <translation>Trend (beendet um %1)</translation>
    </message>
    <message>
        <source>Watching ended at %1. The values until then stay here until this window is closed; export them to keep them.</source>
        <translation>Die Beobachtung endete um %1. Die Werte bis dahin bleiben hier, bis dieses Fenster geschlossen wird; exportieren Sie sie, um sie zu behalten.</translation>
    </message>
    <message>
        <source>Cursor: %1 %2</source>
        <translation>Cursor: %1 %2</translation>
    </message>
    <message>
        <source>Read the whole process image from the controller&apos;s image server as fast as it answers, instead of every 200 ms.</source>
        <translation>Liest das ganze Prozessabbild so schnell vom Abbild-Server der Steuerung, wie er antwortet, statt alle 200 ms.</translation>
    </message>
    <message>
        <source>Fast trace: connecting to %1...</source>
        <translation>Schnelle Aufzeichnung: Verbindung zu %1 wird aufgebaut...</translation>
    </message>
    <message>
        <source>%1:%2 through the SSH tunnel</source>
        <translation>%1:%2 durch den SSH-Tunnel</translation>
    </message>
    <message>
        <source>Fast trace: %1 samples/s</source>
        <translation>Schnelle Aufzeichnung: %1 Werte/s</translation>
    </message>
    <message>
        <source>The image server of the controller (%1) cannot be reached: %2
The trend goes on with the values of the watch mode every 200 ms.</source>
        <translation>Der Abbild-Server der Steuerung (%1) ist nicht erreichbar: %2
Der Trend läuft mit den Werten des Beobachtungsmodus alle 200 ms weiter.</translation>
    </message>
    <message>
        <source>The image server did not answer in time.</source>
        <translation>Der Abbild-Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The image server closed the connection.</source>
        <translation>Der Abbild-Server hat die Verbindung geschlossen.</translation>
    </message>
    <message>
        <source>The image server sent an answer that does not fit the protocol.</source>
        <translation>Der Abbild-Server hat eine Antwort geschickt, die nicht zum Protokoll passt.</translation>
    </message>
    <message>
        <source>The controller&apos;s configuration changed; the traced I/Os may have moved.</source>
        <translation>Die Konfiguration der Steuerung hat sich geändert; die aufgezeichneten E/As können sich verschoben haben.</translation>
    </message>
    <message>
        <source>Fast trace from %1 stopped: %2 (%3)
The trend goes on with the values of the watch mode every 200 ms.</source>
        <translation>Die schnelle Aufzeichnung von %1 wurde beendet: %2 (%3)
Der Trend läuft mit den Werten des Beobachtungsmodus alle 200 ms weiter.</translation>
    </message>
    <message>
        <source>Export image</source>
        <translation>Bild exportieren</translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG images (*.svg)</source>
        <translation>PNG-Bilder (*.png);;SVG-Bilder (*.svg)</translation>
    </message>
    <message>
        <source>The image could not be saved to %1: %2</source>
        <translation>Das Bild konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Image saved to %1.</source>
        <translation>Bild in %1 gespeichert.</translation>
    </message>
    <message>
        <source>Waiting for the trigger...</source>
        <translation>Warten auf den Trigger...</translation>
    </message>
    <message numerus="yes">
        <source>Captured at %1 (%n capture(s))</source>
        <translation>
            <numerusform>Aufgenommen um %1 (%n Aufnahme)</numerusform>
            <numerusform>Aufgenommen um %1 (%n Aufnahmen)</numerusform>
        </translation>
    </message>
    <message>
        <source>Click the plot to place cursor A, right-click (or Shift+click) for cursor B.</source>
        <translation>Klicken Sie in das Diagramm, um Cursor A zu setzen, mit der rechten Maustaste (oder Umschalt+Klick) für Cursor B.</translation>
    </message>
    <message>
        <source>A: %1</source>
        <translation>A: %1</translation>
    </message>
    <message>
        <source>B: %1</source>
        <translation>B: %1</translation>
    </message>
    <message>
        <source>Δt: %1</source>
        <translation>Δt: %1</translation>
    </message>
    <message>
        <source>(%1 Hz)</source>
        <translation>(%1 Hz)</translation>
    </message>
    <message>
        <source>&amp;Fixed Y range...</source>
        <translation>&amp;Fester Y-Bereich...</translation>
    </message>
    <message>
        <source>&amp;Automatic Y range</source>
        <translation>&amp;Automatischer Y-Bereich</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>The setup replaces the traces and the values they hold. Load it?</source>
        <translation>Die Aufzeichnungseinstellung ersetzt die Kurven und ihre Werte. Laden?</translation>
    </message>
    <message>
        <source>%1 (device %2)</source>
        <translation>%1 (Gerät %2)</translation>
    </message>
    <message>
        <source>%1 (shown as text, which cannot be plotted)</source>
        <translation>%1 (als Text angezeigt, der nicht gezeichnet werden kann)</translation>
    </message>
    <message numerus="yes">
        <source>%n I/O(s) of the setup are not in the configuration now and are not traced:</source>
        <translation>
            <numerusform>%n E/A der Aufzeichnungseinstellung ist nicht mehr in der Konfiguration und wird nicht aufgezeichnet:</numerusform>
            <numerusform>%n E/As der Aufzeichnungseinstellung sind nicht mehr in der Konfiguration und werden nicht aufgezeichnet:</numerusform>
        </translation>
    </message>
    <message>
        <source>The trigger watched one of them and was left as it was.</source>
        <translation>Der Trigger beobachtete eine davon und bleibt, wie er war.</translation>
    </message>
    <message>
        <source>Setup saved to %1.</source>
        <translation>Aufzeichnungseinstellung in %1 gespeichert.</translation>
    </message>
    <message>
        <source>The trace setup %1 cannot be loaded: %2</source>
        <translation>Die Aufzeichnungseinstellung %1 kann nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>Save trace setup</source>
        <translation>Aufzeichnungseinstellung speichern</translation>
    </message>
    <message>
        <source>Load trace setup</source>
        <translation>Aufzeichnungseinstellung laden</translation>
    </message>
    <message>
        <source>Trace setups (*.json);;All files (*)</source>
        <translation>Aufzeichnungseinstellungen (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>&amp;Save setup...</source>
        <translation>Einstellung &amp;speichern...</translation>
    </message>
    <message>
        <source>&amp;Load setup...</source>
        <translation>Einstellung &amp;laden...</translation>
    </message>
</context>
<context>
    <name>UploadConfirm</name>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Cannot make a folder for the program on Orvo: %1
Upload without a safety net?</source>
        <translation>Für das Programm auf dem Orvo kann kein Ordner angelegt werden: %1
Ohne Sicherheitsnetz hochladen?</translation>
    </message>
    <message>
        <source>Compare with Orvo</source>
        <translation>Mit dem Orvo vergleichen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Nothing to upload: the controller has the same files</source>
        <translation>Nichts hochzuladen: Die Steuerung hat dieselben Dateien</translation>
    </message>
    <message>
        <source>Confirm upload</source>
        <translation>Hochladen bestätigen</translation>
    </message>
    <message>
        <source>No safety net: the program on Orvo could not be downloaded, so what the upload replaces cannot be shown or kept.
%1</source>
        <translation>Kein Sicherheitsnetz: Das Programm auf dem Orvo konnte nicht heruntergeladen werden, daher kann nicht gezeigt oder aufbewahrt werden, was das Hochladen ersetzt.
%1</translation>
    </message>
    <message>
        <source>Files to upload: %1.</source>
        <translation>Hochzuladende Dateien: %1.</translation>
    </message>
    <message>
        <source>Added: %1</source>
        <translation>Hinzugefügt: %1</translation>
    </message>
    <message>
        <source>changed: %1</source>
        <translation>geändert: %1</translation>
    </message>
    <message>
        <source>removed: %1</source>
        <translation>entfernt: %1</translation>
    </message>
    <message>
        <source>renamed: %1</source>
        <translation>umbenannt: %1</translation>
    </message>
    <message>
        <source>staying on Orvo: %1</source>
        <translation>bleiben auf dem Orvo: %1</translation>
    </message>
    <message>
        <source>unchanged: %1</source>
        <translation>unverändert: %1</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>On Orvo</source>
        <translation>Auf dem Orvo</translation>
    </message>
    <message>
        <source>In the upload</source>
        <translation>Im Upload</translation>
    </message>
    <message>
        <source>Start program: none set.</source>
        <translation>Startprogramm: keines festgelegt.</translation>
    </message>
    <message>
        <source>Start program &apos;%1&apos;: before the upload %2; after it %3.</source>
        <translation>Startprogramm &apos;%1&apos;: vor dem Hochladen %2; danach %3.</translation>
    </message>
    <message>
        <source>Start program &apos;%1&apos;.</source>
        <translation>Startprogramm &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Lumexa configuration</source>
        <translation>Lumexa-Konfiguration</translation>
    </message>
    <message>
        <source>No device or IO changes its place.</source>
        <translation>Kein Gerät und kein E/A ändert seinen Platz.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>Do &amp;not show again for this connection</source>
        <translation>Für diese Verbindung &amp;nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>&amp;Hochladen</translation>
    </message>
    <message>
        <source>&amp;Upload without safety net</source>
        <translation>Ohne Sicherheitsnetz &amp;hochladen</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Before an upload</source>
        <translation>Vor einem Hochladen</translation>
    </message>
    <message>
        <source>%1
The program on Orvo is not kept on this computer. Upload anyway?</source>
        <translation>%1
Das Programm auf dem Orvo wird auf diesem Computer nicht aufbewahrt. Trotzdem hochladen?</translation>
    </message>
</context>
<context>
    <name>UploadPreview</name>
    <message>
        <source>The controller cannot send its Lumexa configuration.</source>
        <translation>Die Steuerung kann ihre Lumexa-Konfiguration nicht senden.</translation>
    </message>
    <message>
        <source>Cannot load the Lumexa configuration from Orvo.</source>
        <translation>Die Lumexa-Konfiguration kann nicht vom Orvo geladen werden.</translation>
    </message>
    <message>
        <source>Lumexa configuration on Orvo: %1</source>
        <translation>Lumexa-Konfiguration auf dem Orvo: %1</translation>
    </message>
    <message>
        <source>Lumexa configuration to upload: %1</source>
        <translation>Hochzuladende Lumexa-Konfiguration: %1</translation>
    </message>
    <message>
        <source>none set</source>
        <translation>keines festgelegt</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>unverändert</translation>
    </message>
    <message>
        <source>replaced by the upload</source>
        <translation>wird durch das Hochladen ersetzt</translation>
    </message>
    <message>
        <source>comes with the upload</source>
        <translation>kommt mit dem Hochladen</translation>
    </message>
    <message>
        <source>no such file on Orvo</source>
        <translation>keine solche Datei auf dem Orvo</translation>
    </message>
    <message>
        <source>Your access level does not allow downloading the program from Orvo.</source>
        <translation>Ihre Zugriffsstufe erlaubt nicht, das Programm vom Orvo herunterzuladen.</translation>
    </message>
    <message>
        <source>Cannot load PLC program from Orvo.</source>
        <translation>Das SPS-Programm kann nicht vom Orvo geladen werden.</translation>
    </message>
</context>
<context>
    <name>UploadPreviewJob</name>
    <message>
        <source>Downloading the program on Orvo to compare it...</source>
        <translation>Das Programm auf dem Orvo wird zum Vergleichen heruntergeladen...</translation>
    </message>
</context>
<context>
    <name>ValueCodec</name>
    <message>
        <source>Cannot convert bytes %1 to text for I/O &apos;%2&apos;. Switch to number format instead.</source>
        <translation>Die Bytes %1 von I/O &apos;%2&apos; lassen sich nicht in Text umwandeln. Es wird stattdessen das Zahlenformat verwendet.</translation>
    </message>
    <message>
        <source>Cannot display</source>
        <translation>Anzeige nicht möglich</translation>
    </message>
    <message>
        <source> Relay %1</source>
        <translation> Relais %1</translation>
    </message>
    <message>
        <source>Switching cycles%1: %2</source>
        <translation>Schaltspiele%1: %2</translation>
    </message>
</context>
<context>
    <name>VersionCompare</name>
    <message>
        <source>The version of %1 has no archive any more.</source>
        <translation>Die Version vom %1 hat kein Archiv mehr.</translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; cannot be read.</source>
        <translation>Der Ordner &apos;%1&apos; kann nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>VersionHistory</name>
    <message>
        <source>Cannot make the history folder &apos;%1&apos;.</source>
        <translation>Der Verlaufsordner &apos;%1&apos; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The history folder &apos;%1&apos; is in use by another program.</source>
        <translation>Der Verlaufsordner &apos;%1&apos; wird von einem anderen Programm benutzt.</translation>
    </message>
    <message>
        <source>Cannot keep the program in the history folder &apos;%1&apos;: %2</source>
        <translation>Das Programm kann nicht im Verlaufsordner &apos;%1&apos; aufbewahrt werden: %2</translation>
    </message>
    <message>
        <source>cannot make a folder</source>
        <translation>ein Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot rename the new version</source>
        <translation>die neue Version kann nicht umbenannt werden</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no version of this history.</source>
        <translation>&apos;%1&apos; ist keine Version dieses Verlaufs.</translation>
    </message>
    <message>
        <source>Cannot read the description of the version &apos;%1&apos;.</source>
        <translation>Kann die Beschreibung der Version &apos;%1&apos; nicht lesen.</translation>
    </message>
    <message>
        <source>Cannot save the note of the version &apos;%1&apos;: %2</source>
        <translation>Kann die Notiz der Version &apos;%1&apos; nicht speichern: %2</translation>
    </message>
</context>
<context>
    <name>WatchList</name>
    <message>
        <source>%1 names an empty base topic.</source>
        <translation>%1 nennt ein leeres Basis-Topic.</translation>
    </message>
    <message>
        <source>The file is no watch list.</source>
        <translation>Die Datei ist keine Beobachtungsliste.</translation>
    </message>
    <message>
        <source>The watch list has version %1, which this program cannot read.</source>
        <translation>Die Beobachtungsliste hat die Version %1, die dieses Programm nicht lesen kann.</translation>
    </message>
    <message>
        <source>The watch list</source>
        <translation>Die Beobachtungsliste</translation>
    </message>
    <message>
        <source>The watch list holds no list of rows.</source>
        <translation>Die Beobachtungsliste enthält keine Liste von Zeilen.</translation>
    </message>
    <message>
        <source>The watch list holds %1 rows; at most %2 are read.</source>
        <translation>Die Beobachtungsliste enthält %1 Zeilen; höchstens %2 werden gelesen.</translation>
    </message>
    <message>
        <source>Cannot write the watch list to &apos;%1&apos;: %2</source>
        <translation>Die Beobachtungsliste kann nicht nach &apos;%1&apos; geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the watch list &apos;%1&apos;: %2</source>
        <translation>Die Beobachtungsliste &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large for a watch list.</source>
        <translation>Die Datei &apos;%1&apos; ist zu groß für eine Beobachtungsliste.</translation>
    </message>
    <message>
        <source>%1 holds the unknown key &apos;%2&apos;.</source>
        <translation>%1 enthält den unbekannten Schlüssel &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be a text.</source>
        <translation>%1: &apos;%2&apos; muss ein Text sein.</translation>
    </message>
    <message>
        <source>Row %1</source>
        <translation>Zeile %1</translation>
    </message>
    <message>
        <source>%1 is no object.</source>
        <translation>%1 ist kein Objekt.</translation>
    </message>
    <message>
        <source>%1 names no I/O.</source>
        <translation>%1 nennt keinen E/A.</translation>
    </message>
    <message>
        <source>%1 shows its value as &apos;%2&apos;, which this program does not know.</source>
        <translation>%1 zeigt seinen Wert als &apos;%2&apos;, das dieses Programm nicht kennt.</translation>
    </message>
</context>
<context>
    <name>WatchTableModel</name>
    <message>
        <source>Received through the MQTT broker. Set outputs in the MQTT view, which asks before it sends the value.</source>
        <translation>Über den MQTT-Broker empfangen. Ausgänge setzen Sie in der MQTT-Ansicht, die vor dem Senden des Werts nachfragt.</translation>
    </message>
    <message>
        <source>Received at %1, before the connection to the broker was lost.</source>
        <translation>Empfangen um %1, bevor die Verbindung zum Broker verloren ging.</translation>
    </message>
    <message>
        <source>Received at %1.</source>
        <translation>Empfangen um %1.</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>The I/O &apos;%1&apos; is not in the controller&apos;s configuration.</source>
        <translation>Der E/A &apos;%1&apos; ist nicht in der Konfiguration der Steuerung.</translation>
    </message>
    <message>
        <source>The controller refused the value.</source>
        <translation>Die Steuerung hat den Wert abgelehnt.</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>fehlt</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgang</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Unchanged for</source>
        <translation>Unverändert seit</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
</context>
<context>
    <name>WatchList</name>
    <message>
        <source>%1 holds the unknown key &apos;%2&apos;.</source>
        <translation>%1 enthält den unbekannten Schlüssel &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must be a text.</source>
        <translation>%1: &apos;%2&apos; muss ein Text sein.</translation>
    </message>
    <message>
        <source>Row %1</source>
        <translation>Zeile %1</translation>
    </message>
    <message>
        <source>%1 is no object.</source>
        <translation>%1 ist kein Objekt.</translation>
    </message>
    <message>
        <source>%1 names no I/O.</source>
        <translation>%1 nennt keinen E/A.</translation>
    </message>
    <message>
        <source>%1 shows its value as &apos;%2&apos;, which this program does not know.</source>
        <translation>%1 zeigt seinen Wert als &apos;%2&apos;, das dieses Programm nicht kennt.</translation>
    </message>
    <message>
        <source>The file is no watch list.</source>
        <translation>Die Datei ist keine Beobachtungsliste.</translation>
    </message>
    <message>
        <source>The watch list has version %1, which this program cannot read.</source>
        <translation>Die Beobachtungsliste hat die Version %1, die dieses Programm nicht lesen kann.</translation>
    </message>
    <message>
        <source>The watch list</source>
        <translation>Die Beobachtungsliste</translation>
    </message>
    <message>
        <source>The watch list holds no list of rows.</source>
        <translation>Die Beobachtungsliste enthält keine Liste von Zeilen.</translation>
    </message>
    <message>
        <source>The watch list holds %1 rows; at most %2 are read.</source>
        <translation>Die Beobachtungsliste enthält %1 Zeilen; höchstens %2 werden gelesen.</translation>
    </message>
    <message>
        <source>Cannot write the watch list to &apos;%1&apos;: %2</source>
        <translation>Die Beobachtungsliste kann nicht nach &apos;%1&apos; geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the watch list &apos;%1&apos;: %2</source>
        <translation>Die Beobachtungsliste &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large for a watch list.</source>
        <translation>Die Datei &apos;%1&apos; ist zu groß für eine Beobachtungsliste.</translation>
    </message>
</context>
<context>
    <name>WatchSession</name>
    <message>
        <source>The stored watch lists are no valid JSON: %1</source>
        <translation>Die gespeicherten Beobachtungslisten sind kein gültiges JSON: %1</translation>
    </message>
    <message>
        <source>The stored watch lists hold no list of lists.</source>
        <translation>Die gespeicherten Beobachtungslisten enthalten keine Liste von Listen.</translation>
    </message>
    <message>
        <source>A stored watch list has neither a file nor rows.</source>
        <translation>Eine gespeicherte Beobachtungsliste hat weder eine Datei noch Zeilen.</translation>
    </message>
</context>
<context>
    <name>WatchTableModel</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>The I/O &apos;%1&apos; is not in the controller&apos;s configuration.</source>
        <translation>Der E/A &apos;%1&apos; ist nicht in der Konfiguration der Steuerung.</translation>
    </message>
    <message>
        <source>The controller refused the value.</source>
        <translation>Die Steuerung hat den Wert abgelehnt.</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>fehlt</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgang</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Unchanged for</source>
        <translation>Unverändert seit</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
</context>
<context>
    <name>WatchTableWindow</name>
    <message>
        <source>&apos;%1&apos; of %2 is in the list already.</source>
        <translation>&apos;%1&apos; von %2 ist bereits in der Liste.</translation>
    </message>
    <message>
        <source>Values through the broker are added in the MQTT view: select them, then &quot;Add to watch table&quot; in the menu.</source>
        <translation>Werte über den Broker werden in der MQTT-Ansicht hinzugefügt: Wählen Sie sie aus, dann „Zur Beobachtungstabelle hinzufügen“ im Menü.</translation>
    </message>
    <message>
        <source>The value of &apos;%1&apos; was not written.</source>
        <translation>Der Wert von &apos;%1&apos; wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>Not saved yet</source>
        <translation>Noch nicht gespeichert</translation>
    </message>
    <message>
        <source>List %1</source>
        <translation>Liste %1</translation>
    </message>
    <message>
        <source>Open watch list</source>
        <translation>Beobachtungsliste öffnen</translation>
    </message>
    <message>
        <source>Save watch list</source>
        <translation>Beobachtungsliste speichern</translation>
    </message>
    <message>
        <source>Saved.</source>
        <translation>Gespeichert.</translation>
    </message>
    <message>
        <source>Watch lists (*.json)</source>
        <translation>Beobachtungslisten (*.json)</translation>
    </message>
    <message>
        <source>Close list</source>
        <translation>Liste schließen</translation>
    </message>
    <message>
        <source>The list &apos;%1&apos; has changes that are not saved. Save them before closing it?</source>
        <translation>Die Liste &apos;%1&apos; hat ungespeicherte Änderungen. Vor dem Schließen speichern?</translation>
    </message>
    <message numerus="yes">
        <source>%n I/O(s) contain &apos;%1&apos;: choose one from the list.</source>
        <translation>
            <numerusform>%n E/A enthält &apos;%1&apos;: einen aus der Liste wählen.</numerusform>
            <numerusform>%n E/As enthalten &apos;%1&apos;: einen aus der Liste wählen.</numerusform>
        </translation>
    </message>
    <message>
        <source>No I/O matches &apos;%1&apos;.</source>
        <translation>Kein E/A passt zu &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is in the list already.</source>
        <translation>&apos;%1&apos; ist schon in der Liste.</translation>
    </message>
    <message>
        <source>A list holds at most %1 rows.</source>
        <translation>Eine Liste enthält höchstens %1 Zeilen.</translation>
    </message>
    <message>
        <source>&amp;Remove rows</source>
        <translation>Zeilen ent&amp;fernen</translation>
    </message>
    <message>
        <source>&amp;Decimal</source>
        <translation>&amp;Dezimal</translation>
    </message>
    <message>
        <source>&amp;Hexadecimal</source>
        <translation>&amp;Hexadezimal</translation>
    </message>
    <message>
        <source>&amp;Binary</source>
        <translation>&amp;Binär</translation>
    </message>
    <message>
        <source>&amp;Float</source>
        <translation>&amp;Gleitkomma</translation>
    </message>
    <message>
        <source>Watch lists (*.json);;All files (*)</source>
        <translation>Beobachtungslisten (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Rename list</source>
        <translation>Liste umbenennen</translation>
    </message>
    <message>
        <source>&amp;Name of the list:</source>
        <translation>&amp;Name der Liste:</translation>
    </message>
</context>
<context>
    <name>diag_aclmanager</name>
    <message>
        <source>IP Access Control List</source>
        <translation>IP-Zugriffskontrollliste</translation>
    </message>
    <message>
        <source>Existing ACLs</source>
        <translation>Vorhandene ACLs</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Access Level</source>
        <translation>Zugriffsstufe</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Add/Edit Access Entry</source>
        <translation>Zugriffseintrag hinzufügen/bearbeiten</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Access level:</source>
        <translation>Zugriffsstufe:</translation>
    </message>
    <message>
        <source>Clear fields</source>
        <translation>Felder leeren</translation>
    </message>
    <message>
        <source>&amp;Save entry</source>
        <translation>Eintrag &amp;speichern</translation>
    </message>
</context>
<context>
    <name>diag_backgroundworker</name>
    <message>
        <source>Status message</source>
        <translation>Statusmeldung</translation>
    </message>
</context>
<context>
    <name>diag_batch</name>
    <message>
        <source>Batch operation</source>
        <translation>Sammelaktion</translation>
    </message>
    <message>
        <source>Save as &amp;CSV...</source>
        <translation>Als &amp;CSV speichern...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>diag_connections</name>
    <message>
        <source>Orvo Connections</source>
        <translation>Orvo-Verbindungen</translation>
    </message>
    <message>
        <source>Connection Name</source>
        <translation>Verbindungsname</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Display name:</source>
        <translation>Anzeigename:</translation>
    </message>
    <message>
        <source>Address (DNS/IP/Socket):</source>
        <translation>Adresse (DNS/IP/Socket):</translation>
    </message>
    <message>
        <source>Use default local socket:</source>
        <translation>Lokalen Standard-Socket verwenden:</translation>
    </message>
    <message>
        <source>Port (default {0}):</source>
        <translation>Port (Standard {0}):</translation>
    </message>
    <message>
        <source>Connection timeout:</source>
        <translation>Verbindungs-Timeout:</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Subfolder:</source>
        <translation>Unterordner:</translation>
    </message>
    <message>
        <source>Over SSH</source>
        <translation>Über SSH</translation>
    </message>
    <message>
        <source>Connect over SSH tunnel:</source>
        <translation>Über SSH-Tunnel verbinden:</translation>
    </message>
    <message>
        <source>SSH port:</source>
        <translation>SSH-Port:</translation>
    </message>
    <message>
        <source>SSH user name:</source>
        <translation>SSH-Benutzername:</translation>
    </message>
    <message>
        <source>pi</source>
        <translation>pi</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Delete the selected connection or folder</source>
        <translation>Ausgewählte Verbindung oder ausgewählten Ordner löschen</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Add connection</source>
        <translation>Verbindung hinzufügen</translation>
    </message>
</context>
<context>
    <name>diag_mqtt</name>
    <message>
        <source>MQTT settings</source>
        <translation>MQTT-Einstellungen</translation>
    </message>
    <message>
        <source>Base topic</source>
        <translation>Basis-Topic</translation>
    </message>
    <message>
        <source>Base topic:</source>
        <translation>Basis-Topic:</translation>
    </message>
    <message>
        <source>Base topic is the prefix for MQTT topics published by Orvo. Use &quot;/&quot; to structure broker topics.

For example: orvo0000/data</source>
        <translation>Das Basis-Topic ist das Präfix der MQTT-Topics, die der Orvo veröffentlicht. Verwenden Sie &quot;/&quot;, um die Topics auf dem Broker zu gliedern.

Zum Beispiel: orvo0000/data</translation>
    </message>
    <message>
        <source>Publish settings</source>
        <translation>Einstellungen zum Veröffentlichen</translation>
    </message>
    <message>
        <source>Publish all exported values every n seconds:</source>
        <translation>Alle exportierten Werte alle n Sekunden veröffentlichen:</translation>
    </message>
    <message>
        <source>Topic:    [basetopic]/io/[ioname]</source>
        <translation>Topic:    [basetopic]/io/[ioname]</translation>
    </message>
    <message>
        <source>Send exported values immediately on value change</source>
        <translation>Exportierte Werte bei Wertänderung sofort senden</translation>
    </message>
    <message>
        <source>Topic:    [basetopic]/event/[ioname]</source>
        <translation>Topic:    [basetopic]/event/[ioname]</translation>
    </message>
    <message>
        <source>Set outputs</source>
        <translation>Ausgänge setzen</translation>
    </message>
    <message>
        <source>Allow MQTT to set outputs on Orvo</source>
        <translation>MQTT das Setzen von Ausgängen auf dem Orvo erlauben</translation>
    </message>
    <message>
        <source>Orvo subscribes to an MQTT topic for setting output values. Publish the new I/O value as payload.

Publish values with topic:    [basetopic]/set/[outputname]</source>
        <translation>Der Orvo abonniert ein MQTT-Topic zum Setzen von Ausgangswerten. Veröffentlichen Sie den neuen E/A-Wert als Payload.

Werte veröffentlichen mit Topic:    [basetopic]/set/[outputname]</translation>
    </message>
    <message>
        <source>Broker settings</source>
        <translation>Broker-Einstellungen</translation>
    </message>
    <message>
        <source>Broker address:</source>
        <translation>Broker-Adresse:</translation>
    </message>
    <message>
        <source>Broker port:</source>
        <translation>Broker-Port:</translation>
    </message>
    <message>
        <source>Use TLS</source>
        <translation>TLS verwenden</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Client ID:</source>
        <translation>Client-ID:</translation>
    </message>
</context>
<context>
    <name>diag_options</name>
    <message>
        <source>Orvo Python PLC Options</source>
        <translation>Orvo-Python-SPS-Optionen</translation>
    </message>
    <message>
        <source>PLC Start/Stop Behavior</source>
        <translation>SPS-Start-/Stoppverhalten</translation>
    </message>
    <message>
        <source>Start PLC program automatically</source>
        <translation>SPS-Programm automatisch starten</translation>
    </message>
    <message>
        <source>Restart PLC program after exit or crash</source>
        <translation>SPS-Programm nach Beenden oder Absturz neu starten</translation>
    </message>
    <message>
        <source>Restart delay in seconds:</source>
        <translation>Neustartverzögerung in Sekunden:</translation>
    </message>
    <message>
        <source>Set process image to NULL if the program terminates</source>
        <translation>Prozessabbild auf NULL setzen, wenn das Programm endet</translation>
    </message>
    <message>
        <source>without errors</source>
        <translation>ohne Fehler</translation>
    </message>
    <message>
        <source>after exceptions or errors</source>
        <translation>nach Ausnahmen oder Fehlern</translation>
    </message>
    <message>
        <source>Replace I/O file:</source>
        <translation>E/A-Datei ersetzen:</translation>
    </message>
    <message>
        <source>Do not replace I/O file</source>
        <translation>E/A-Datei nicht ersetzen</translation>
    </message>
    <message>
        <source>Use static file from Kelmond</source>
        <translation>Statische Datei von Kelmond verwenden</translation>
    </message>
    <message>
        <source>Use dynamic file from work directory</source>
        <translation>Dynamische Datei aus dem Arbeitsverzeichnis verwenden</translation>
    </message>
    <message>
        <source>Use custom path and file name</source>
        <translation>Eigenen Pfad und Dateinamen verwenden</translation>
    </message>
    <message>
        <source>Driver reset action:</source>
        <translation>Aktion beim Zurücksetzen des Treibers:</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>Restart after Lumexa changes</source>
        <translation>Nach Lumexa-Änderungen neu starten</translation>
    </message>
    <message>
        <source>Always restart the PLC program</source>
        <translation>SPS-Programm immer neu starten</translation>
    </message>
    <message>
        <source>PLC program behavior after Lumexa driver reset</source>
        <translation>Verhalten des SPS-Programms nach dem Zurücksetzen des Lumexa-Treibers</translation>
    </message>
    <message>
        <source>Kelmond Server Services</source>
        <translation>Kelmond-Serverdienste</translation>
    </message>
    <message>
        <source>Start Kavrin server</source>
        <translation>Kavrin-Server starten</translation>
    </message>
    <message>
        <source>Edit ACL</source>
        <translation>ACL bearbeiten</translation>
    </message>
    <message>
        <source>Kavrin server:</source>
        <translation>Kavrin-Server:</translation>
    </message>
    <message>
        <source>status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>MQTT process image publisher</source>
        <translation>MQTT-Veröffentlichung des Prozessabbilds</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>MQTT publish service:</source>
        <translation>MQTT-Veröffentlichungsdienst:</translation>
    </message>
    <message>
        <source>Activate XML-RPC for Pellicon</source>
        <translation>XML-RPC für Pellicon aktivieren</translation>
    </message>
</context>
<context>
    <name>diag_orvoinfo</name>
    <message>
        <source>Program Information</source>
        <translation>Programminformation</translation>
    </message>
    <message>
        <source>Pellicon (Python/PLC)</source>
        <translation>Pellicon (Python/SPS)</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Kelmond version on Orvo:</source>
        <translation>Kelmond-Version auf dem Orvo:</translation>
    </message>
    <message>
        <source>Files of the PLC program on Orvo:</source>
        <translation>Dateien des SPS-Programms auf dem Orvo:</translation>
    </message>
</context>
<context>
    <name>diag_oss_licenses</name>
    <message>
        <source>Open source licenses</source>
        <translation>Open-Source-Lizenzen</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>More licenses</source>
        <translation>Weitere Lizenzen</translation>
    </message>
    <message>
        <source>Show more open source software licenses</source>
        <translation>Weitere Open-Source-Lizenzen anzeigen</translation>
    </message>
</context>
<context>
    <name>diag_program</name>
    <message>
        <source>PLC Program</source>
        <translation>SPS-Programm</translation>
    </message>
    <message>
        <source>Python PLC start program:</source>
        <translation>Python-SPS-Startprogramm:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Set write permissions for PLC program working directory</source>
        <translation>Schreibrechte für das Arbeitsverzeichnis des SPS-Programms setzen</translation>
    </message>
    <message>
        <source>Software watchdog (0 = disabled):</source>
        <translation>Software-Watchdog (0 = deaktiviert):</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Transfer PLC program</source>
        <translation>SPS-Programm übertragen</translation>
    </message>
    <message>
        <source>Transfer format:</source>
        <translation>Übertragungsformat:</translation>
    </message>
    <message>
        <source>ZIP archive</source>
        <translation>ZIP-Archiv</translation>
    </message>
    <message>
        <source>TGZ archive</source>
        <translation>TGZ-Archiv</translation>
    </message>
    <message>
        <source>Include Lumexa configuration</source>
        <translation>Lumexa-Konfiguration einschließen</translation>
    </message>
    <message>
        <source>Remove all files on Orvo before upload</source>
        <translation>Vor dem Hochladen alle Dateien auf dem Orvo entfernen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Control Files</source>
        <translation>Steuerdateien</translation>
    </message>
    <message>
        <source>Lumexa configuration</source>
        <translation>Lumexa-Konfiguration</translation>
    </message>
    <message>
        <source>Process image from Kavrin</source>
        <translation>Prozessabbild von Kavrin</translation>
    </message>
    <message>
        <source>Upload folder...</source>
        <translation>Ordner hochladen...</translation>
    </message>
    <message>
        <source>Upload the files of a folder on this computer as the PLC program.</source>
        <translation>Die Dateien eines Ordners auf diesem Computer als SPS-Programm hochladen.</translation>
    </message>
    <message>
        <source>Versions...</source>
        <translation>Versionen...</translation>
    </message>
    <message>
        <source>The programs that uploads replaced, kept on this computer: restore, open or compare them.</source>
        <translation>Die Programme, die das Hochladen ersetzt hat, aufbewahrt auf diesem Computer: wiederherstellen, öffnen oder vergleichen.</translation>
    </message>
</context>
<context>
    <name>diag_search</name>
    <message>
        <source>Orvo device search</source>
        <translation>Orvo-Gerätesuche</translation>
    </message>
    <message>
        <source>Searching for Orvo devices on the network</source>
        <translation>Suche nach Orvo-Geräten im Netzwerk</translation>
    </message>
    <message>
        <source>Restart search</source>
        <translation>Suche neu starten</translation>
    </message>
    <message>
        <source>ZeroConf name</source>
        <translation>ZeroConf-Name</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>&amp;Connect to Orvo</source>
        <translation>Mit Orvo &amp;verbinden</translation>
    </message>
    <message>
        <source>&amp;Save connection</source>
        <translation>Verbindung &amp;speichern</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Connect to Orvo</source>
        <translation>Mit Orvo verbinden</translation>
    </message>
    <message>
        <source>Connect via SSH (recommended)</source>
        <translation>Über SSH verbinden (empfohlen)</translation>
    </message>
    <message>
        <source>Connect via an encrypted SSH tunnel.</source>
        <translation>Über einen verschlüsselten SSH-Tunnel verbinden.</translation>
    </message>
    <message>
        <source>Connect via XML-RPC</source>
        <translation>Über XML-RPC verbinden</translation>
    </message>
    <message>
        <source>Enable these connections on Orvo.</source>
        <translation>Aktivieren Sie diese Verbindungen auf dem Orvo.</translation>
    </message>
    <message>
        <source>Open Lumexa</source>
        <translation>Lumexa öffnen</translation>
    </message>
    <message>
        <source>Copy host name</source>
        <translation>Hostnamen kopieren</translation>
    </message>
    <message>
        <source>Copy IP address</source>
        <translation>IP-Adresse kopieren</translation>
    </message>
</context>
<context>
    <name>diag_simulator</name>
    <message>
        <source>Kavrin Simulator</source>
        <translation>Kavrin-Simulator</translation>
    </message>
    <message>
        <source>Simulator Settings</source>
        <translation>Simulatoreinstellungen</translation>
    </message>
    <message>
        <source>Last used:</source>
        <translation>Zuletzt verwendet:</translation>
    </message>
    <message>
        <source>Lumexa file:</source>
        <translation>Lumexa-Datei:</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Process image:</source>
        <translation>Prozessabbild:</translation>
    </message>
    <message>
        <source>Stop action:</source>
        <translation>Aktion beim Stoppen:</translation>
    </message>
    <message>
        <source>Remove process image file</source>
        <translation>Prozessabbilddatei entfernen</translation>
    </message>
    <message>
        <source>Restart action:</source>
        <translation>Aktion beim Neustart:</translation>
    </message>
    <message>
        <source>Restore Lumexa default values</source>
        <translation>Lumexa-Standardwerte wiederherstellen</translation>
    </message>
    <message>
        <source>Reset all values to NULL</source>
        <translation>Alle Werte auf NULL zurücksetzen</translation>
    </message>
    <message>
        <source>Zentrio Integration</source>
        <translation>Zentrio-Integration</translation>
    </message>
    <message>
        <source>To use this simulator, call Zentrio with the following additional parameters:</source>
        <translation>Um diesen Simulator zu verwenden, rufen Sie Zentrio mit den folgenden zusätzlichen Parametern auf:</translation>
    </message>
    <message>
        <source>Start with Lumexa default values</source>
        <translation>Mit Lumexa-Standardwerten starten</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>Start with empty process image</source>
        <translation>Mit leerem Prozessabbild starten</translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation>Ctrl+2</translation>
    </message>
    <message>
        <source>Start without changing the current process image</source>
        <translation>Ohne Änderung des aktuellen Prozessabbilds starten</translation>
    </message>
    <message>
        <source>Ctrl+3</source>
        <translation>Ctrl+3</translation>
    </message>
</context>
<context>
    <name>diag_snapshotcompare</name>
    <message>
        <source>Compare Snapshot</source>
        <translation>Schnappschuss vergleichen</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>I/O</source>
        <translation>E/A</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Compared with</source>
        <translation>Verglichen mit</translation>
    </message>
    <message>
        <source>Compare with &amp;live values</source>
        <translation>Mit a&amp;ktuellen Werten vergleichen</translation>
    </message>
    <message>
        <source>Compare with &amp;another snapshot...</source>
        <translation>Mit &amp;anderem Schnappschuss vergleichen...</translation>
    </message>
    <message>
        <source>&amp;Write outputs back...</source>
        <translation>Ausgänge &amp;zurückschreiben...</translation>
    </message>
    <message>
        <source>Write the snapshot&apos;s output values that differ from the controller&apos;s.</source>
        <translation>Die Ausgangswerte des Schnappschusses schreiben, die von denen der Steuerung abweichen.</translation>
    </message>
    <message>
        <source>&amp;Differences only</source>
        <translation>Nur &amp;Unterschiede</translation>
    </message>
    <message>
        <source>&amp;Tolerance for numbers:</source>
        <translation>&amp;Toleranz für Zahlen:</translation>
    </message>
    <message>
        <source>Numbers that differ by no more than this count as equal.</source>
        <translation>Zahlen, die sich höchstens um diesen Betrag unterscheiden, gelten als gleich.</translation>
    </message>
    <message>
        <source>Write &amp;selected back...</source>
        <translation>Aus&amp;gewählte zurückschreiben...</translation>
    </message>
    <message>
        <source>Write the snapshot&apos;s values of the selected outputs that differ from the controller&apos;s.</source>
        <translation>Die Werte des Schnappschusses für die ausgewählten Ausgänge schreiben, die von denen der Steuerung abweichen.</translation>
    </message>
</context>
<context>
    <name>diag_sshauth</name>
    <message>
        <source>SSH authentication</source>
        <translation>SSH-Anmeldung</translation>
    </message>
    <message>
        <source>SSH user name:</source>
        <translation>SSH-Benutzername:</translation>
    </message>
    <message>
        <source>SSH password:</source>
        <translation>SSH-Passwort:</translation>
    </message>
    <message>
        <source>Save user name and password in secure password storage.</source>
        <translation>Benutzername und Passwort im sicheren Passwortspeicher ablegen.</translation>
    </message>
    <message>
        <source>Save user name and password</source>
        <translation>Benutzername und Passwort speichern</translation>
    </message>
    <message>
        <source>Default SSH user is &quot;pi&quot;. The device password is on the Orvo housing sticker.</source>
        <translation>Der Standard-SSH-Benutzer ist &quot;pi&quot;. Das Gerätepasswort steht auf dem Aufkleber am Gehäuse des Orvo.</translation>
    </message>
</context>
<context>
    <name>diag_tracerange</name>
    <message>
        <source>Fixed Y range</source>
        <translation>Fester Y-Bereich</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message>
        <source>&amp;To:</source>
        <translation>&amp;Bis:</translation>
    </message>
</context>
<context>
    <name>wid_debugcontrol</name>
    <message>
        <source>Orvo Devices</source>
        <translation>Orvo-Geräte</translation>
    </message>
    <message>
        <source>Keep window on top</source>
        <translation>Fenster im Vordergrund halten</translation>
    </message>
    <message>
        <source>I/O Control</source>
        <translation>E/A-Steuerung</translation>
    </message>
    <message>
        <source>Read &amp;all I/O values</source>
        <translation>&amp;Alle E/A-Werte lesen</translation>
    </message>
    <message>
        <source>Read all I/O values and discard local changes (F4).

Hold this button to refresh the I/Os every 200 ms.</source>
        <translation>Alle E/A-Werte lesen und lokale Änderungen verwerfen (F4).

Halten Sie die Taste gedrückt, um die E/As alle 200 ms zu aktualisieren.</translation>
    </message>
    <message>
        <source>&amp;Refresh unchanged I/Os</source>
        <translation>Unveränderte E/As a&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Refresh all I/O values that have not been modified locally (F5).

Hold this button to refresh the I/Os every 200 ms.</source>
        <translation>Alle lokal nicht geänderten E/A-Werte aktualisieren (F5).

Halten Sie die Taste gedrückt, um die E/As alle 200 ms zu aktualisieren.</translation>
    </message>
    <message>
        <source>&amp;Write changed outputs</source>
        <translation>Geänderte Ausgänge schr&amp;eiben</translation>
    </message>
    <message>
        <source>Write locally modified output values to process image (F6).</source>
        <translation>Lokal geänderte Ausgangswerte ins Prozessabbild schreiben (F6).</translation>
    </message>
    <message>
        <source>&amp;Auto refresh values</source>
        <translation>Werte a&amp;utomatisch aktualisieren</translation>
    </message>
    <message>
        <source>Write outputs</source>
        <translation>Ausgänge schreiben</translation>
    </message>
    <message>
        <source>Save s&amp;napshot...</source>
        <translation>Schnappschuss spei&amp;chern...</translation>
    </message>
    <message>
        <source>Save all I/O values of the controller to a file.</source>
        <translation>Alle E/A-Werte der Steuerung in einer Datei speichern.</translation>
    </message>
    <message>
        <source>C&amp;ompare snapshot...</source>
        <translation>Schna&amp;ppschuss vergleichen...</translation>
    </message>
    <message>
        <source>Compare a saved snapshot with the live values or with another snapshot.</source>
        <translation>Einen gespeicherten Schnappschuss mit den aktuellen Werten oder einem anderen Schnappschuss vergleichen.</translation>
    </message>
    <message>
        <source>Shows only the I/Os whose name contains this text.
A leading / makes the rest a regular expression. Escape clears the field.</source>
        <translation>Zeigt nur die E/As, deren Name diesen Text enthält.
Ein führendes / macht den Rest zu einem regulären Ausdruck. Escape leert das Feld.</translation>
    </message>
    <message>
        <source>Show only I/Os whose value changed within the given time.</source>
        <translation>Nur E/As zeigen, deren Wert sich innerhalb der angegebenen Zeit geändert hat.</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>How recent a change must be for &quot;Changed only&quot;.</source>
        <translation>Wie kurz eine Änderung zurückliegen muss, um unter „Nur geänderte“ zu erscheinen.</translation>
    </message>
    <message>
        <source>Trend w&amp;indow...</source>
        <translation>Trend&amp;fenster...</translation>
    </message>
    <message>
        <source>Open the trend window. Add I/Os with &quot;Add to trend&quot; in their menu, or drag their names onto it.</source>
        <translation>Öffnet das Trendfenster. E/As kommen mit „Zum Trend hinzufügen“ in ihrem Menü hinzu oder indem man ihre Namen darauf zieht.</translation>
    </message>
    <message>
        <source>Chan&amp;ged only</source>
        <translation>Nur &amp;geänderte</translation>
    </message>
    <message>
        <source>Find I/O by name (Ctrl+F)</source>
        <translation>E/A nach Namen suchen (Strg+F)</translation>
    </message>
    <message>
        <source>Watch &amp;table...</source>
        <translation>&amp;Beobachtungstabelle...</translation>
    </message>
    <message>
        <source>Open the watch table (Ctrl+T): I/Os of any device in lists of your own, saved as files.</source>
        <translation>Die Beobachtungstabelle öffnen (Strg+T): E/As beliebiger Geräte in eigenen Listen, als Dateien gespeichert.</translation>
    </message>
</context>
<context>
    <name>win_debugios</name>
    <message>
        <source>{0}: Inputs | Outputs</source>
        <translation>{0}: Eingänge | Ausgänge</translation>
    </message>
</context>
<context>
    <name>win_files</name>
    <message>
        <source>File Manager</source>
        <translation>Dateimanager</translation>
    </message>
    <message>
        <source>Local Computer</source>
        <translation>Lokaler Computer</translation>
    </message>
    <message>
        <source>Path to development root:</source>
        <translation>Pfad zum Entwicklungsstammverzeichnis:</translation>
    </message>
    <message>
        <source>Open developer root directory</source>
        <translation>Entwicklungsstammverzeichnis öffnen</translation>
    </message>
    <message>
        <source>Reload file list</source>
        <translation>Dateiliste neu laden</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Orvo</source>
        <translation>Orvo</translation>
    </message>
    <message>
        <source>Kelmond working directory:</source>
        <translation>Kelmond-Arbeitsverzeichnis:</translation>
    </message>
    <message>
        <source>Stop, upload, start</source>
        <translation>Stoppen, hochladen, starten</translation>
    </message>
    <message>
        <source>Upload the selected files to Orvo</source>
        <translation>Ausgewählte Dateien auf den Orvo hochladen</translation>
    </message>
    <message>
        <source>Download the selected files</source>
        <translation>Ausgewählte Dateien herunterladen</translation>
    </message>
    <message>
        <source>Deletes selected files immediately on Orvo.</source>
        <translation>Löscht die ausgewählten Dateien sofort auf dem Orvo.</translation>
    </message>
    <message>
        <source>Set as start program.</source>
        <translation>Als Startprogramm festlegen.</translation>
    </message>
</context>
<context>
    <name>win_orvologfile</name>
    <message>
        <source>Orvo Python PLC Log Files</source>
        <translation>Orvo-Python-SPS-Logdateien</translation>
    </message>
    <message>
        <source>Kelmond Log File</source>
        <translation>Kelmond-Logdatei</translation>
    </message>
    <message>
        <source>Clear view</source>
        <translation>Ansicht leeren</translation>
    </message>
    <message>
        <source>Python PLC Program Log File</source>
        <translation>Logdatei des Python-SPS-Programms</translation>
    </message>
    <message>
        <source>Stay on top of all windows</source>
        <translation>Immer im Vordergrund</translation>
    </message>
    <message>
        <source>Line wrap</source>
        <translation>Zeilenumbruch</translation>
    </message>
    <message>
        <source>Show new lines as they arrive</source>
        <translation>Neue Zeilen beim Eintreffen anzeigen</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Mitlaufen</translation>
    </message>
    <message>
        <source>Go to the end and follow the log again</source>
        <translation>Zum Ende gehen und dem Log wieder folgen</translation>
    </message>
    <message>
        <source>New lines below</source>
        <translation>Neue Zeilen unten</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Previous match (Shift+F3)</source>
        <translation>Vorheriger Treffer (Umschalt+F3)</translation>
    </message>
    <message>
        <source>Next match (F3)</source>
        <translation>Nächster Treffer (F3)</translation>
    </message>
    <message>
        <source>Close the search and the filter (Esc)</source>
        <translation>Suche und Filter schließen (Esc)</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>Regulärer Ausdruck</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>Which lines to show</source>
        <translation>Welche Zeilen angezeigt werden</translation>
    </message>
    <message>
        <source>Show only lines of these levels</source>
        <translation>Nur Zeilen dieser Stufen anzeigen</translation>
    </message>
    <message>
        <source>All levels</source>
        <translation>Alle Stufen</translation>
    </message>
    <message>
        <source>Go to the first line at or after this time (Ctrl+G): HH:MM, HH:MM:SS, or YYYY-MM-DD HH:MM</source>
        <translation>Zur ersten Zeile zu oder nach dieser Zeit gehen (Strg+G): HH:MM, HH:MM:SS oder JJJJ-MM-TT HH:MM</translation>
    </message>
    <message>
        <source>Go to time</source>
        <translation>Gehe zu Zeit</translation>
    </message>
</context>
<context>
    <name>win_overview</name>
    <message>
        <source>Controller overview</source>
        <translation>Steuerungsübersicht</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filter:</translation>
    </message>
    <message>
        <source>Name, folder, state, version or error</source>
        <translation>Name, Ordner, Zustand, Version oder Fehler</translation>
    </message>
    <message>
        <source>S&amp;tate:</source>
        <translation>&amp;Zustand:</translation>
    </message>
    <message>
        <source>&amp;Interval:</source>
        <translation>&amp;Intervall:</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Poll &amp;SSH connections through tunnels</source>
        <translation>&amp;SSH-Verbindungen über Tunnel abfragen</translation>
    </message>
    <message>
        <source>Opens an SSH tunnel to every SSH connection with a saved password. Each tunnel costs the controller a login and a connection.</source>
        <translation>Öffnet einen SSH-Tunnel zu jeder SSH-Verbindung mit gespeichertem Passwort. Jeder Tunnel kostet die Steuerung eine Anmeldung und eine Verbindung.</translation>
    </message>
    <message>
        <source>St&amp;art</source>
        <translation>St&amp;arten</translation>
    </message>
    <message>
        <source>Starts the program on the selected controllers</source>
        <translation>Startet das Programm auf den gewählten Steuerungen</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>St&amp;oppen</translation>
    </message>
    <message>
        <source>Stops the program on the selected controllers</source>
        <translation>Stoppt das Programm auf den gewählten Steuerungen</translation>
    </message>
    <message>
        <source>&amp;Restart</source>
        <translation>&amp;Neu starten</translation>
    </message>
    <message>
        <source>Stops and starts the program on the selected controllers</source>
        <translation>Stoppt und startet das Programm auf den gewählten Steuerungen</translation>
    </message>
    <message>
        <source>&amp;Upload...</source>
        <translation>&amp;Hochladen...</translation>
    </message>
    <message>
        <source>Uploads a program archive to the selected controllers</source>
        <translation>Lädt ein Programmarchiv auf die gewählten Steuerungen</translation>
    </message>
    <message>
        <source>Re&amp;move all files on Orvo before upload</source>
        <translation>Vor dem Hochladen alle Dateien auf dem Orvo &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Download...</source>
        <translation>Her&amp;unterladen...</translation>
    </message>
    <message>
        <source>Saves the program of each selected controller in a folder of its own</source>
        <translation>Speichert das Programm jeder gewählten Steuerung in einem eigenen Ordner</translation>
    </message>
    <message>
        <source>Fetch &amp;logs...</source>
        <translation>&amp;Logs holen...</translation>
    </message>
    <message>
        <source>Saves both logs of each selected controller in a folder of its own</source>
        <translation>Speichert beide Logs jeder gewählten Steuerung in einem eigenen Ordner</translation>
    </message>
</context>
<context>
    <name>win_pellicon</name>
    <message>
        <source>Pellicon</source>
        <translation>Pellicon</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Connections</source>
        <translation>&amp;Verbindungen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>PLC &amp;start</source>
        <translation>SPS sta&amp;rten</translation>
    </message>
    <message>
        <source>PLC s&amp;top</source>
        <translation>SPS s&amp;toppen</translation>
    </message>
    <message>
        <source>PLC restart</source>
        <translation>SPS neu starten</translation>
    </message>
    <message>
        <source>PLC &amp;logs</source>
        <translation>SPS-&amp;Logs</translation>
    </message>
    <message>
        <source>PLC watch &amp;mode</source>
        <translation>SPS-Beobachtungs&amp;modus</translation>
    </message>
    <message>
        <source>&amp;PLC</source>
        <translation>&amp;SPS</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Connections...</source>
        <translation>&amp;Verbindungen...</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Search Orvo...</source>
        <translation>Orvo &amp;suchen...</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Orvo si&amp;mulator...</source>
        <translation>Orvo-Si&amp;mulator...</translation>
    </message>
    <message>
        <source>PLC &amp;logs...</source>
        <translation>SPS-&amp;Logs...</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>PLC &amp;options...</source>
        <translation>SPS-&amp;Optionen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>PLC progra&amp;m...</source>
        <translation>SPS-Progra&amp;mm...</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>PLC de&amp;veloper...</source>
        <translation>SPS-Ent&amp;wickler...</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>Lumexa configuration</source>
        <translation>Lumexa-Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>Verbindung &amp;trennen</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <translation>Ctrl+X</translation>
    </message>
    <message>
        <source>Visit &amp;website</source>
        <translation>&amp;Webseite besuchen</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>MQTT vie&amp;w...</source>
        <translation>MQTT-&amp;Ansicht...</translation>
    </message>
    <message>
        <source>Controller o&amp;verview...</source>
        <translation>Steuerungs&amp;übersicht...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>Controller:</source>
        <translation>Steuerung:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Reset Kavrin driver</source>
        <translation>Kavrin-Treiber zurücksetzen</translation>
    </message>
</context>
<context>
    <name>win_trend</name>
    <message>
        <source>Trend</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>Time &amp;window:</source>
        <translation>&amp;Zeitfenster:</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>Freeze the view to look back; values keep being collected.</source>
        <translation>Hält die Ansicht an, um zurückzublicken; die Werte werden weiter gesammelt.</translation>
    </message>
    <message>
        <source>&amp;Export CSV...</source>
        <translation>CSV &amp;exportieren...</translation>
    </message>
    <message>
        <source>Save every value the trend holds to a CSV file.</source>
        <translation>Speichert alle Werte des Trends in einer CSV-Datei.</translation>
    </message>
    <message>
        <source>Record to &amp;file...</source>
        <translation>In &amp;Datei aufzeichnen...</translation>
    </message>
    <message>
        <source>Append the values of every pass to a CSV file until stopped.</source>
        <translation>Hängt die Werte jedes Durchlaufs an eine CSV-Datei an, bis die Aufzeichnung beendet wird.</translation>
    </message>
    <message>
        <source>Scroll back while paused.</source>
        <translation>Im angehaltenen Zustand zurückblättern.</translation>
    </message>
    <message>
        <source>I/O</source>
        <translation>E/A</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Range in view</source>
        <translation>Bereich in der Ansicht</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>Ent&amp;fernen</translation>
    </message>
    <message>
        <source>Remove the selected traces.</source>
        <translation>Entfernt die ausgewählten Kurven.</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Remove every trace and its values.</source>
        <translation>Entfernt alle Kurven und ihre Werte.</translation>
    </message>
    <message>
        <source>Fast &amp;trace</source>
        <translation>Schnelle &amp;Aufzeichnung</translation>
    </message>
    <message>
        <source>Read the whole process image from the controller&apos;s image server as fast as it answers, instead of every 200 ms.</source>
        <translation>Liest das ganze Prozessabbild so schnell vom Abbild-Server der Steuerung, wie er antwortet, statt alle 200 ms.</translation>
    </message>
    <message>
        <source>Export &amp;image...</source>
        <translation>B&amp;ild exportieren...</translation>
    </message>
    <message>
        <source>Save the plot as it is shown as a PNG or SVG image.</source>
        <translation>Speichert die Darstellung, wie sie angezeigt wird, als PNG- oder SVG-Bild.</translation>
    </message>
    <message>
        <source>Trigger:</source>
        <translation>Trigger:</translation>
    </message>
    <message>
        <source>The trace whose values start a capture.</source>
        <translation>Die Kurve, deren Werte eine Aufnahme auslösen.</translation>
    </message>
    <message>
        <source>rises to</source>
        <translation>steigt auf</translation>
    </message>
    <message>
        <source>falls to</source>
        <translation>fällt auf</translation>
    </message>
    <message>
        <source>crosses</source>
        <translation>kreuzt</translation>
    </message>
    <message>
        <source>equals</source>
        <translation>gleich</translation>
    </message>
    <message>
        <source>before:</source>
        <translation>davor:</translation>
    </message>
    <message>
        <source>How long before the trigger a capture begins (the pre-trigger buffer).</source>
        <translation>Wie lange vor dem Trigger eine Aufnahme beginnt (der Vortrigger-Puffer).</translation>
    </message>
    <message>
        <source>length:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>How long a capture runs from the trigger on.</source>
        <translation>Wie lange eine Aufnahme ab dem Trigger läuft.</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Wait for the next trigger after each capture; the newest capture is shown.</source>
        <translation>Wartet nach jeder Aufnahme auf den nächsten Trigger; die neueste Aufnahme wird gezeigt.</translation>
    </message>
    <message>
        <source>Wait for tri&amp;gger</source>
        <translation>Auf Tri&amp;gger warten</translation>
    </message>
    <message>
        <source>Trace fast and show only what happens around the trigger.</source>
        <translation>Zeichnet schnell auf und zeigt nur, was um den Trigger herum geschieht.</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>&amp;Setup</source>
        <translation>Ei&amp;nstellung</translation>
    </message>
    <message>
        <source>Save the traces with their formats and Y ranges, the time window and the trigger to a file, or load them from one.</source>
        <translation>Die Kurven mit ihren Formaten und Y-Bereichen, das Zeitfenster und den Trigger in eine Datei speichern oder aus einer laden.</translation>
    </message>
    <message>
        <source>At A</source>
        <translation>Bei A</translation>
    </message>
    <message>
        <source>At B</source>
        <translation>Bei B</translation>
    </message>
    <message>
        <source>Δ (B − A)</source>
        <translation>Δ (B − A)</translation>
    </message>
    <message>
        <source>Clear c&amp;ursors</source>
        <translation>C&amp;ursor entfernen</translation>
    </message>
    <message>
        <source>Remove the cursors A and B (Esc in the plot).</source>
        <translation>Die Cursor A und B entfernen (Esc im Diagramm).</translation>
    </message>
</context>
<context>
    <name>win_watchtable</name>
    <message>
        <source>Watch table</source>
        <translation>Beobachtungstabelle</translation>
    </message>
    <message>
        <source>Add &amp;I/O:</source>
        <translation>&amp;E/A hinzufügen:</translation>
    </message>
    <message>
        <source>Name, part of a name, or / and a regular expression</source>
        <translation>Name, Teil eines Namens, oder / und ein regulärer Ausdruck</translation>
    </message>
    <message>
        <source>Type an I/O name and press Enter. Part of a name lists the I/Os that contain it;
a leading / makes the rest a regular expression, and Enter adds every I/O it matches.</source>
        <translation>Einen E/A-Namen eingeben und Enter drücken. Ein Teil eines Namens listet die E/As, die ihn enthalten;
ein führendes / macht den Rest zu einem regulären Ausdruck, und Enter fügt jeden passenden E/A hinzu.</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>Hin&amp;zufügen</translation>
    </message>
    <message>
        <source>Add the I/Os the text names to the current list.</source>
        <translation>Die E/As, die der Text nennt, zur aktuellen Liste hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Remove rows</source>
        <translation>Zeilen ent&amp;fernen</translation>
    </message>
    <message>
        <source>Remove the selected rows from the list (Delete).</source>
        <translation>Die gewählten Zeilen aus der Liste entfernen (Entf).</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;New list</source>
        <translation>&amp;Neue Liste</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save &amp;as...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>&amp;Rename...</source>
        <translation>Um&amp;benennen...</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>&amp;Close list</source>
        <translation>Liste s&amp;chließen</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
</context>
<context>
    <name>MqttSession</name>
    <message>
        <source>&quot;%1&quot; is no output of this controller.</source>
        <translation>„%1“ ist kein Ausgang dieser Steuerung.</translation>
    </message>
    <message>
        <source>The value was not sent: %1</source>
        <translation>Der Wert wurde nicht gesendet: %1</translation>
    </message>
    <message>
        <source>Connecting to the broker…</source>
        <translation>Verbinde mit dem Broker…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>The broker refused the login: %1. Check the user name and the password.</source>
        <translation>Der Broker hat die Anmeldung abgelehnt: %1. Prüfen Sie Benutzername und Passwort.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>the broker refused the login: %1</source>
        <translation>der Broker hat die Anmeldung abgelehnt: %1</translation>
    </message>
    <message>
        <source>the broker&apos;s certificate was refused: %1</source>
        <translation>das Zertifikat des Brokers wurde abgelehnt: %1</translation>
    </message>
    <message>
        <source>TLS failed: %1</source>
        <translation>TLS ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>network error: %1</source>
        <translation>Netzwerkfehler: %1</translation>
    </message>
    <message>
        <source>the broker did not answer in time: %1</source>
        <translation>der Broker hat nicht rechtzeitig geantwortet: %1</translation>
    </message>
    <message>
        <source>the broker refused the connection: %1</source>
        <translation>der Broker hat die Verbindung abgelehnt: %1</translation>
    </message>
    <message>
        <source>Not connected (%1); next attempt in %2 s.</source>
        <translation>Nicht verbunden (%1); nächster Versuch in %2 s.</translation>
    </message>
    <message>
        <source>Not connected (%1).</source>
        <translation>Nicht verbunden (%1).</translation>
    </message>
</context>
<context>
    <name>MqttTopicRules</name>
    <message numerus="yes">
        <source>%1… (%n bytes)</source>
        <translation>
            <numerusform>%1… (%n Byte)</numerusform>
            <numerusform>%1… (%n Bytes)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>binary: %1%2 (%n bytes)</source>
        <translation>
            <numerusform>binär: %1%2 (%n Byte)</numerusform>
            <numerusform>binär: %1%2 (%n Bytes)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MqttTreeModel</name>
    <message>
        <source>In IO&apos;s format</source>
        <translation>Im Format des IOs</translation>
    </message>
    <message>
        <source>The value as the IO windows show it, in the format chosen there; known once Pellicon was connected to the controller.</source>
        <translation>Der Wert, wie ihn die IO-Fenster zeigen, im dort gewählten Format; bekannt, sobald Pellicon einmal mit der Steuerung verbunden war.</translation>
    </message>
    <message>
        <source>The IO description of this controller is not known here: connect to the controller once.</source>
        <translation>Die IO-Beschreibung dieser Steuerung ist hier nicht bekannt: Verbinden Sie sich einmal mit der Steuerung.</translation>
    </message>
    <message>
        <source>periodic</source>
        <translation>periodisch</translation>
    </message>
    <message>
        <source>event</source>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>set</source>
        <translation>gesetzt</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message numerus="yes">
        <source>%n IOs</source>
        <translation>
            <numerusform>%n IO</numerusform>
            <numerusform>%n IOs</numerusform>
        </translation>
    </message>
    <message>
        <source>Stale: not confirmed since the connection to the broker was lost.</source>
        <translation>Veraltet: seit dem Verlust der Verbindung zum Broker nicht bestätigt.</translation>
    </message>
    <message>
        <source>%1, stale</source>
        <translation>%1, veraltet</translation>
    </message>
    <message>
        <source>Controller / IO</source>
        <translation>Steuerung / IO</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Rate</translation>
    </message>
</context>
<context>
    <name>MqttValueFeed</name>
    <message>
        <source>MQTT trend</source>
        <translation>MQTT-Trend</translation>
    </message>
    <message>
        <source>Values from the broker come as they are published; there is no fast trace of them.</source>
        <translation>Werte vom Broker kommen, wie sie veröffentlicht werden; für sie gibt es keine schnelle Aufzeichnung.</translation>
    </message>
    <message>
        <source>MQTT watch table</source>
        <translation>MQTT-Beobachtungstabelle</translation>
    </message>
    <message>
        <source>%1 of %2 (&quot;%3&quot;)</source>
        <translation>%1 von %2 („%3“)</translation>
    </message>
    <message>
        <source>%1 of the controller with the base topic %2, through the MQTT broker</source>
        <translation>%1 der Steuerung mit dem Basis-Topic %2, über den MQTT-Broker</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Only numbers can be plotted. These values are text and were not added to the trend:
%1</source>
        <translation>Nur Zahlen können gezeichnet werden. Diese Werte sind Text und wurden nicht zum Trend hinzugefügt:
%1</translation>
    </message>
    <message>
        <source>%1 of %2 sent &quot;%3&quot;, which is no number: its line breaks there.</source>
        <translation>%1 von %2 hat „%3“ gesendet, was keine Zahl ist: Seine Linie bricht dort ab.</translation>
    </message>
</context>
<context>
    <name>MqttWindow</name>
    <message>
        <source>&quot;%1&quot; is an input of this controller: only outputs can be set.</source>
        <translation>„%1“ ist ein Eingang dieser Steuerung: Nur Ausgänge können gesetzt werden.</translation>
    </message>
    <message>
        <source>Set the IO &quot;%1&quot; of the controller &quot;%2&quot; to &quot;%3&quot;?

The IO description of this controller is not known here (Pellicon has not been connected to it), so whether &quot;%1&quot; is an output cannot be checked. The controller sets it only if it is an output, and only when it allows MQTT to set outputs.</source>
        <translation>Den IO „%1“ der Steuerung „%2“ auf „%3“ setzen?

Die IO-Beschreibung dieser Steuerung ist hier nicht bekannt (Pellicon war noch nicht mit ihr verbunden), daher lässt sich nicht prüfen, ob „%1“ ein Ausgang ist. Die Steuerung setzt ihn nur, wenn er ein Ausgang ist und sie MQTT das Setzen von Ausgängen erlaubt.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no value of the output &quot;%2&quot;. Enter it as the IO windows show it, or as a decimal number.</source>
        <translation>„%1“ ist kein Wert des Ausgangs „%2“. Geben Sie ihn so ein, wie ihn die IO-Fenster zeigen, oder als Dezimalzahl.</translation>
    </message>
    <message>
        <source>Set the output &quot;%1&quot; of the controller &quot;%2&quot; to &quot;%3&quot;?

The controller sets it only when it allows MQTT to set outputs.</source>
        <translation>Den Ausgang „%1“ der Steuerung „%2“ auf „%3“ setzen?

Die Steuerung setzt ihn nur, wenn sie MQTT das Setzen von Ausgängen erlaubt.</translation>
    </message>
    <message>
        <source>Add to &amp;trend</source>
        <translation>Zum &amp;Trend hinzufügen</translation>
    </message>
    <message>
        <source>Add to &amp;watch table</source>
        <translation>Zur &amp;Beobachtungstabelle hinzufügen</translation>
    </message>
    <message>
        <source>MQTT view</source>
        <translation>MQTT-Ansicht</translation>
    </message>
    <message>
        <source>Broker</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Connect with TLS</source>
        <translation>Mit TLS verbinden</translation>
    </message>
    <message>
        <source>the system&apos;s CA certificates</source>
        <translation>die CA-Zertifikate des Systems</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>CA file:</source>
        <translation>CA-Datei:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Save password</source>
        <translation>Passwort speichern</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>chosen by the library</source>
        <translation>von der Bibliothek gewählt</translation>
    </message>
    <message>
        <source>Client id:</source>
        <translation>Client-ID:</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Controllers (base topics)</source>
        <translation>Steuerungen (Basis-Topics)</translation>
    </message>
    <message>
        <source>Ticked: setting outputs of this controller through the broker is allowed.</source>
        <translation>Angehakt: Ausgänge dieser Steuerung dürfen über den Broker gesetzt werden.</translation>
    </message>
    <message>
        <source>for example orvo0000/data</source>
        <translation>zum Beispiel orvo0000/data</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;From connected controller</source>
        <translation>Von verbundener &amp;Steuerung</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>new value</source>
        <translation>neuer Wert</translation>
    </message>
    <message>
        <source>&amp;Set output</source>
        <translation>&amp;Ausgang setzen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be followed: a base topic needs at least one character, no &quot;+&quot; or &quot;#&quot;, and no empty level (&quot;//&quot; or a &quot;/&quot; at either end).</source>
        <translation>„%1“ kann nicht verfolgt werden: Ein Basis-Topic braucht mindestens ein Zeichen, kein „+“ oder „#“ und keine leere Ebene („//“ oder ein „/“ am Anfang oder Ende).</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Connect to a controller first.</source>
        <translation>Verbinden Sie sich zuerst mit einer Steuerung.</translation>
    </message>
    <message>
        <source>The connected controller has no MQTT base topic.</source>
        <translation>Die verbundene Steuerung hat kein MQTT-Basis-Topic.</translation>
    </message>
    <message>
        <source>The controller&apos;s MQTT publisher is switched off; its values will come once it is switched on.</source>
        <translation>Der MQTT-Publisher der Steuerung ist ausgeschaltet; ihre Werte kommen, sobald er eingeschaltet ist.</translation>
    </message>
    <message>
        <source>CA certificates</source>
        <translation>CA-Zertifikate</translation>
    </message>
    <message>
        <source>Certificates (*.pem *.crt);;All files (*)</source>
        <translation>Zertifikate (*.pem *.crt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Enter the broker&apos;s address.</source>
        <translation>Geben Sie die Adresse des Brokers ein.</translation>
    </message>
    <message>
        <source>Values not shown because newer ones came: %1; messages of no followed IO: %2</source>
        <translation>Nicht angezeigte Werte, weil neuere kamen: %1; Nachrichten ohne verfolgten IO: %2</translation>
    </message>
    <message>
        <source>Setting outputs of this controller is not allowed: tick it in the list of controllers.</source>
        <translation>Das Setzen von Ausgängen dieser Steuerung ist nicht erlaubt: Haken Sie sie in der Liste der Steuerungen an.</translation>
    </message>
    <message>
        <source>Enter the new value.</source>
        <translation>Geben Sie den neuen Wert ein.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Sent; waiting for the controller to report the new value…</source>
        <translation>Gesendet; warte, bis die Steuerung den neuen Wert meldet…</translation>
    </message>
    <message>
        <source>The controller reported the new value.</source>
        <translation>Die Steuerung hat den neuen Wert gemeldet.</translation>
    </message>
    <message>
        <source>The controller has not reported the new value within %1 s.</source>
        <translation>Die Steuerung hat den neuen Wert nicht innerhalb von %1 s gemeldet.</translation>
    </message>
</context>
</TS>
