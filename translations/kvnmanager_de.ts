<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ActionDialog</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>%1 (%2/%3) ...</source>
        <translation>%1 (%2/%3) ...</translation>
    </message>
    <message>
        <source>Failed to login on %1.</source>
        <translation>Die Anmeldung an %1 ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>AlertNotifier</name>
    <message>
        <source>KVN Manager</source>
        <translation>KVN Manager</translation>
    </message>
</context>
<context>
    <name>BackupDialog</name>
    <message>
        <source>Manage Backups</source>
        <translation>Backups verwalten</translation>
    </message>
    <message>
        <source>Available Images on</source>
        <translation>Verfügbare Images auf</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Creation Date</source>
        <translation>Erstellungsdatum</translation>
    </message>
    <message>
        <source>A backup process is currently active on the KVN.</source>
        <translation>Auf dem KVN läuft gerade eine Sicherung.</translation>
    </message>
    <message>
        <source>Create Image</source>
        <translation>Image erstellen</translation>
    </message>
    <message>
        <source>Download Image</source>
        <translation>Image herunterladen</translation>
    </message>
    <message>
        <source>Available images can be locally stored</source>
        <translation>Verfügbare Images können lokal gespeichert werden</translation>
    </message>
    <message>
        <source>Available Images on %1</source>
        <translation>Verfügbare Images auf %1</translation>
    </message>
    <message>
        <source>%1 Manage Backups</source>
        <translation>%1 Backups verwalten</translation>
    </message>
    <message>
        <source>Request Backup Information</source>
        <translation>Backup-Informationen abfragen</translation>
    </message>
    <message>
        <source>Failed to retrieve the list of backup images from %1: %2</source>
        <translation>Die Liste der Backup-Images von %1 konnte nicht abgerufen werden: %2</translation>
    </message>
    <message>
        <source>Start Backup Process</source>
        <translation>Sicherung starten</translation>
    </message>
    <message>
        <source>Backup process started</source>
        <translation>Sicherung gestartet</translation>
    </message>
    <message>
        <source>Failed to start backup process: %1
</source>
        <translation>Die Sicherung konnte nicht gestartet werden: %1
</translation>
    </message>
    <message>
        <source>Do you really want to delete the backup image %1?</source>
        <translation>Soll das Backup-Image %1 wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Do you really want to delete the selected backup images</source>
        <translation>Sollen die ausgewählten Backup-Images wirklich gelöscht werden</translation>
    </message>
    <message>
        <source>Delete backup image</source>
        <translation>Backup-Image löschen</translation>
    </message>
    <message>
        <source>Failed to delete backup image: %1
</source>
        <translation>Das Backup-Image konnte nicht gelöscht werden: %1
</translation>
    </message>
    <message>
        <source>An error occured while deleting backup images: %1
</source>
        <translation>Beim Löschen der Backup-Images ist ein Fehler aufgetreten: %1
</translation>
    </message>
    <message>
        <source>Delete Backup Image</source>
        <translation>Backup-Image löschen</translation>
    </message>
    <message>
        <source>Backup image %1 successfully deleted.</source>
        <translation>Das Backup-Image %1 wurde gelöscht.</translation>
    </message>
    <message>
        <source>Backup images successfully deleted.</source>
        <translation>Die Backup-Images wurden gelöscht.</translation>
    </message>
    <message>
        <source>Select Download Directory</source>
        <translation>Download-Verzeichnis auswählen</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>%1 wird heruntergeladen ...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Failed to open file &quot;%1&quot;!</source>
        <translation>Die Datei „%1“ konnte nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>Please choose a download directory first
</source>
        <translation>Bitte wählen Sie zuerst ein Download-Verzeichnis aus
</translation>
    </message>
    <message>
        <source>Download directory %1 is not accessible</source>
        <translation>Auf das Download-Verzeichnis %1 kann nicht zugegriffen werden</translation>
    </message>
    <message>
        <source>Download Backup Image</source>
        <translation>Backup-Image herunterladen</translation>
    </message>
    <message>
        <source>Failed to download backup image: %1
</source>
        <translation>Das Backup-Image konnte nicht heruntergeladen werden: %1
</translation>
    </message>
    <message>
        <source>Backup image %1 successfully stored in %2</source>
        <translation>Das Backup-Image %1 wurde in %2 gespeichert</translation>
    </message>
    <message>
        <source>Failed to login on %1.</source>
        <translation>Die Anmeldung an %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Create</source>
        <translation>&amp;Erstellen</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>Do&amp;wnload</source>
        <translation>&amp;Herunterladen</translation>
    </message>
    <message>
        <source>%1 already holds a different file named %2, perhaps the image of another KVN.
Replace it with the image from %3?</source>
        <translation>In %1 liegt bereits eine andere Datei namens %2, vielleicht das Image eines anderen KVN.
Soll sie durch das Image von %3 ersetzt werden?</translation>
    </message>
    <message>
        <source>Backup image %1 was not stored: %2 keeps its own file.</source>
        <translation>Das Backup-Image %1 wurde nicht gespeichert: %2 behält seine eigene Datei.</translation>
    </message>
</context>
<context>
    <name>BackupSession</name>
    <message>
        <source>the file of that name was kept</source>
        <translation>die Datei dieses Namens wurde behalten</translation>
    </message>
    <message>
        <source>the image&apos;s name leaves no file name</source>
        <translation>der Name des Abbilds ergibt keinen Dateinamen</translation>
    </message>
</context>
<context>
    <name>BackupStore</name>
    <message>
        <source>the device no longer has the backup image %1</source>
        <translation>das Gerät hat das Backup-Image %1 nicht mehr</translation>
    </message>
</context>
<context>
    <name>CHttp</name>
    <message>
        <source>The file was closed.</source>
        <translation>Die Datei wurde geschlossen.</translation>
    </message>
    <message>
        <source>The transfer stalled.</source>
        <translation>Die Übertragung ist ins Stocken geraten.</translation>
    </message>
    <message>
        <source>The server did not answer in time.</source>
        <translation>Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>A redirect without a valid target.</source>
        <translation>Eine Weiterleitung ohne gültiges Ziel.</translation>
    </message>
    <message>
        <source>Redirected to %1, which is not the update server.</source>
        <translation>Weiterleitung zu %1, das nicht der Update-Server ist.</translation>
    </message>
    <message>
        <source>Too many redirects.</source>
        <translation>Zu viele Weiterleitungen.</translation>
    </message>
    <message>
        <source>Error %1 - %2</source>
        <translation>Fehler %1 - %2</translation>
    </message>
    <message>
        <source>The transfer was cancelled.</source>
        <translation>Die Übertragung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The transfer was cut off after %1 of %2 bytes.</source>
        <translation>Die Übertragung brach nach %1 von %2 Bytes ab.</translation>
    </message>
</context>
<context>
    <name>CKvnUpdateWizard</name>
    <message>
        <source>Checking for new versions</source>
        <translation>Es wird nach neuen Versionen gesucht</translation>
    </message>
    <message>
        <source>Cannot connect to the update server.</source>
        <translation>Keine Verbindung zum Update-Server.</translation>
    </message>
    <message>
        <source>There are currently no updates available.</source>
        <translation>Zurzeit sind keine Updates verfügbar.</translation>
    </message>
    <message>
        <source>%1 already exists.
Overwrite?</source>
        <translation>%1 existiert bereits.
Überschreiben?</translation>
    </message>
    <message>
        <source>Saving %1 failed.</source>
        <translation>%1 konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>%1 wird heruntergeladen</translation>
    </message>
    <message>
        <source>Not used:</source>
        <translation>Nicht verwendet:</translation>
    </message>
    <message>
        <source>Upload the selected software images to your KVNs.</source>
        <translation>Die ausgewählten Software-Images auf Ihre KVNs hochladen.</translation>
    </message>
    <message>
        <source>Software directory</source>
        <translation>Software-Verzeichnis</translation>
    </message>
    <message>
        <source>Updated: %1</source>
        <translation>Aktualisiert: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>No update can be installed.</source>
        <translation>Es kann kein Update installiert werden.</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Starten</translation>
    </message>
</context>
<context>
    <name>CSaveFilesPage</name>
    <message>
        <source>Choose a directory</source>
        <translation>Verzeichnis auswählen</translation>
    </message>
</context>
<context>
    <name>CUpdateCheckDlg</name>
    <message>
        <source>Unable to save the file %1: %2</source>
        <translation>Die Datei %1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Downloading %1.</source>
        <translation>%1 wird heruntergeladen.</translation>
    </message>
    <message>
        <source>Download completed successfully.</source>
        <translation>Der Download wurde abgeschlossen.</translation>
    </message>
    <message>
        <source>Close %1 and start the installation now?</source>
        <translation>%1 jetzt schließen und die Installation starten?</translation>
    </message>
    <message>
        <source>Update failed.</source>
        <translation>Die Aktualisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>A new version is available.</source>
        <translation>Eine neue Version ist verfügbar.</translation>
    </message>
    <message>
        <source>You already have the latest version.</source>
        <translation>Sie haben bereits die neueste Version.</translation>
    </message>
</context>
<context>
    <name>CtlBackupCommand</name>
    <message>
        <source>Lists, creates, downloads or deletes the backup images of devices.</source>
        <translation>Listet, erstellt, lädt oder löscht die Backup-Images von Geräten.</translation>
    </message>
    <message>
        <source>Directory a download is stored in (default: the current one).</source>
        <translation>Verzeichnis, in dem ein Download gespeichert wird (Vorgabe: das aktuelle).</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>Verzeichnis</translation>
    </message>
    <message>
        <source>backup needs list, create, download or delete</source>
        <translation>backup braucht list, create, download oder delete</translation>
    </message>
    <message>
        <source>--output belongs to backup download</source>
        <translation>--output gehört zu backup download</translation>
    </message>
    <message>
        <source>backup %1 works on one device</source>
        <translation>backup %1 arbeitet mit einem Gerät</translation>
    </message>
    <message>
        <source>backup download takes one image name</source>
        <translation>backup download nimmt einen Image-Namen</translation>
    </message>
    <message>
        <source>backup delete needs the names of the images</source>
        <translation>backup delete braucht die Namen der Images</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>IMAGES</source>
        <translation>IMAGES</translation>
    </message>
    <message>
        <source>RUNNING</source>
        <translation>LÄUFT</translation>
    </message>
    <message>
        <source>NAMES</source>
        <translation>NAMEN</translation>
    </message>
    <message>
        <source>IMAGE</source>
        <translation>IMAGE</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>GRÖSSE</translation>
    </message>
    <message>
        <source>DELETED</source>
        <translation>GELÖSCHT</translation>
    </message>
    <message>
        <source>cannot create the output directory %1</source>
        <translation>das Ausgabeverzeichnis %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot write into the output directory %1: %2</source>
        <translation>in das Ausgabeverzeichnis %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>NOT DELETED</source>
        <translation>NICHT GELÖSCHT</translation>
    </message>
</context>
<context>
    <name>CtlBackupJob</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>The device has no backup image</source>
        <translation>Das Gerät hat kein Backup-Image</translation>
    </message>
    <message>
        <source>Cannot create the directory %1</source>
        <translation>Das Verzeichnis %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>No directory to download into</source>
        <translation>Kein Verzeichnis für den Download</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Backup image %1 not found on the device</source>
        <translation>Sicherungsabbild %1 auf dem Gerät nicht gefunden</translation>
    </message>
</context>
<context>
    <name>CtlCommand</name>
    <message>
        <source>The local database to use (its directory, or its kvndb file) instead of the manager&apos;s.</source>
        <translation>Die lokale Datenbank (ihr Verzeichnis oder ihre kvndb-Datei) statt der des Managers.</translation>
    </message>
    <message>
        <source>path</source>
        <translation>Pfad</translation>
    </message>
</context>
<context>
    <name>CtlDetails</name>
    <message>
        <source>HOST...</source>
        <translation>HOST...</translation>
    </message>
    <message>
        <source>Shows a device&apos;s settings, queues and drivers.</source>
        <translation>Zeigt die Einstellungen, Warteschlangen und Treiber eines Geräts.</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>%1: error %2: %3
</source>
        <translation>%1: Fehler %2: %3
</translation>
    </message>
    <message>
        <source>device: %1
</source>
        <translation>Gerät: %1
</translation>
    </message>
    <message>
        <source>queue: %1
</source>
        <translation>Warteschlange: %1
</translation>
    </message>
    <message>
        <source>driver: %1
</source>
        <translation>Treiber: %1
</translation>
    </message>
</context>
<context>
    <name>CtlDetailsJob</name>
    <message>
        <source>The device sent no settings</source>
        <translation>Das Gerät hat keine Einstellungen gesendet</translation>
    </message>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
</context>
<context>
    <name>CtlExporter</name>
    <message>
        <source>Polls the devices every interval and serves their state to Prometheus on /metrics.</source>
        <translation>Fragt die Geräte in jedem Intervall ab und stellt ihren Zustand für Prometheus unter /metrics bereit.</translation>
    </message>
    <message>
        <source>Serve the metrics on ADDRESS:PORT (a numeric address; default 127.0.0.1:%1).</source>
        <translation>Die Messwerte unter ADRESSE:PORT bereitstellen (eine numerische Adresse; Vorgabe 127.0.0.1:%1).</translation>
    </message>
    <message>
        <source>ADDRESS:PORT</source>
        <translation>ADRESSE:PORT</translation>
    </message>
    <message>
        <source>Poll the devices every SECONDS (1 to %1; default %2).</source>
        <translation>Die Geräte alle SECONDS Sekunden abfragen (1 bis %1; Vorgabe %2).</translation>
    </message>
    <message>
        <source>SECONDS</source>
        <translation>SECONDS</translation>
    </message>
    <message>
        <source>exporter asks five devices at a time; --parallel does not apply</source>
        <translation>exporter fragt fünf Geräte gleichzeitig ab; --parallel gilt hier nicht</translation>
    </message>
    <message>
        <source>--listen takes ADDRESS:PORT with a numeric address and a port from 1 to 65535</source>
        <translation>--listen nimmt ADRESSE:PORT mit einer numerischen Adresse und einem Port von 1 bis 65535</translation>
    </message>
    <message>
        <source>--interval takes a number of seconds from 1 to %1</source>
        <translation>--interval nimmt eine Zahl von Sekunden von 1 bis %1</translation>
    </message>
    <message>
        <source>kvnctl: cannot listen on %1 port %2: %3</source>
        <translation>kvnctl: kann nicht auf %1 Port %2 lauschen: %3</translation>
    </message>
    <message numerus="yes">
        <source>kvnctl: serving %n device(s) on http://%1:%2/metrics, polled every %3 s</source>
        <translation>
            <numerusform>kvnctl: stelle %n Gerät unter http://%1:%2/metrics bereit, abgefragt alle %3 s</numerusform>
            <numerusform>kvnctl: stelle %n Geräte unter http://%1:%2/metrics bereit, abgefragt alle %3 s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CtlHistory</name>
    <message>
        <source>Shows what was done to devices (installations, reboots, backups, queues) by the manager and kvnctl: when, by whom, with what result.</source>
        <translation>Zeigt, was der Manager und kvnctl an Geräten getan haben (Installationen, Neustarts, Backups, Warteschlangen): wann, durch wen, mit welchem Ergebnis.</translation>
    </message>
    <message>
        <source>Only what was done from DATE on (ISO 8601: 2026-12-18, or a date and time such as 2026-12-18T10:00 in local time or with a zone).</source>
        <translation>Nur, was ab DATE getan wurde (ISO 8601: 2026-12-18, oder Datum und Uhrzeit wie 2026-12-18T10:00 in Ortszeit oder mit Zeitzone).</translation>
    </message>
    <message>
        <source>DATE</source>
        <translation>DATE</translation>
    </message>
    <message>
        <source>history takes only hosts</source>
        <translation>history nimmt nur Hosts</translation>
    </message>
    <message>
        <source>--since takes an ISO 8601 date or date and time, not &quot;%1&quot;</source>
        <translation>--since nimmt ein Datum oder Datum und Uhrzeit nach ISO 8601, nicht &quot;%1&quot;</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>ZEIT</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>ACTION</source>
        <translation>AKTION</translation>
    </message>
    <message>
        <source>OUTCOME</source>
        <translation>AUSGANG</translation>
    </message>
    <message>
        <source>MS</source>
        <translation>MS</translation>
    </message>
    <message>
        <source>USER</source>
        <translation>BENUTZER</translation>
    </message>
    <message>
        <source>DETAILS</source>
        <translation>DETAILS</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>kvnctl: the history cannot be read: %1</source>
        <translation>kvnctl: der Verlauf kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the database is not open</source>
        <translation>die Datenbank ist nicht geöffnet</translation>
    </message>
</context>
<context>
    <name>CtlHosts</name>
    <message>
        <source>host argument %1 (%2) is not a host name or address</source>
        <translation>Host-Argument %1 (%2) ist kein Hostname und keine Adresse</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>Standardeingabe</translation>
    </message>
    <message>
        <source>cannot read the host file %1: %2</source>
        <translation>die Host-Datei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the host file %1 is too large</source>
        <translation>die Host-Datei %1 ist zu groß</translation>
    </message>
    <message>
        <source>%1, line %2: not a host name or address</source>
        <translation>%1, Zeile %2: kein Hostname und keine Adresse</translation>
    </message>
    <message>
        <source>cannot read the device list in %1</source>
        <translation>die Geräteliste in %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>entry %1 of the device list is not a host name or address</source>
        <translation>Eintrag %1 der Geräteliste ist kein Hostname und keine Adresse</translation>
    </message>
    <message>
        <source>unknown group %1: the device list has no groups</source>
        <translation>unbekannte Gruppe %1: Die Geräteliste hat keine Gruppen</translation>
    </message>
    <message>
        <source>unknown group %1; the groups are %2</source>
        <translation>unbekannte Gruppe %1; die Gruppen sind %2</translation>
    </message>
</context>
<context>
    <name>CtlInstallCommand</name>
    <message>
        <source>Installs a software, firmware, patch, module or backup image on the devices.</source>
        <translation>Installiert ein Software-, Firmware-, Patch-, Modul- oder Backup-Image auf den Geräten.</translation>
    </message>
    <message>
        <source>List which devices would get the image, send nothing.</source>
        <translation>Listet, welche Geräte das Image bekämen, und sendet nichts.</translation>
    </message>
    <message>
        <source>Install also on devices that already run its version.</source>
        <translation>Auch auf Geräten installieren, die seine Version schon haben.</translation>
    </message>
    <message>
        <source>Wait up to &lt;seconds&gt; for each device to report the new version (default: the manager&apos;s setting, 600; 0: no check).</source>
        <translation>Bis zu &lt;seconds&gt; warten, bis jedes Gerät die neue Version meldet (Vorgabe: die Einstellung des Managers, 600; 0: keine Prüfung).</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>install needs an image file</source>
        <translation>install braucht eine Image-Datei</translation>
    </message>
    <message>
        <source>--check-time takes seconds from 0 to %1</source>
        <translation>--check-time nimmt Sekunden von 0 bis %1</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>PROTOCOL</source>
        <translation>PROTOKOLL</translation>
    </message>
    <message>
        <source>FROM</source>
        <translation>VON</translation>
    </message>
    <message>
        <source>TO</source>
        <translation>AUF</translation>
    </message>
    <message>
        <source>OUTCOME</source>
        <translation>AUSGANG</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>the image %1 cannot be installed: %2</source>
        <translation>das Abbild %1 kann nicht installiert werden: %2</translation>
    </message>
</context>
<context>
    <name>CtlInstallFailure</name>
    <message>
        <source>Login refused</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>No password for the session login: give it in a --password-file line &quot;HOST PASSWORD&quot; (HOST alone on its line for an empty password), or run kvnctl on a terminal to be asked</source>
        <translation>Kein Passwort für die Sitzungsanmeldung: geben Sie es in einer Zeile &quot;HOST PASSWORT&quot; der --password-file an (HOST allein in seiner Zeile für ein leeres Passwort), oder starten Sie kvnctl an einem Terminal, um danach gefragt zu werden</translation>
    </message>
</context>
<context>
    <name>CtlMain</name>
    <message>
        <source>Read hosts from FILE, one a line (&quot;#&quot; starts a comment).</source>
        <translation>Hosts aus FILE lesen, einer pro Zeile (&quot;#&quot; beginnt einen Kommentar).</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>Work on the devices of the manager&apos;s device list.</source>
        <translation>Mit den Geräten der Geräteliste des Managers arbeiten.</translation>
    </message>
    <message>
        <source>Read passwords from FILE (lines &quot;host password&quot;; only its owner may read it).</source>
        <translation>Passwörter aus FILE lesen (Zeilen &quot;host passwort&quot;; nur ihr Besitzer darf sie lesen).</translation>
    </message>
    <message>
        <source>Write one JSON object per device and line.</source>
        <translation>Ein JSON-Objekt je Gerät und Zeile schreiben.</translation>
    </message>
    <message>
        <source>Work on N devices at once (1 to %1).</source>
        <translation>Mit N Geräten gleichzeitig arbeiten (1 bis %1).</translation>
    </message>
    <message>
        <source>Give up on a device that sends nothing for SECONDS (default 60).</source>
        <translation>Ein Gerät aufgeben, das SECONDS lang nichts sendet (Vorgabe 60).</translation>
    </message>
    <message>
        <source>SECONDS</source>
        <translation>SECONDS</translation>
    </message>
    <message>
        <source>Try &quot;kvnctl --help&quot; for more information.</source>
        <translation>Mehr dazu mit &quot;kvnctl --help&quot;.</translation>
    </message>
    <message>
        <source>What to do.</source>
        <translation>Was zu tun ist.</translation>
    </message>
    <message>
        <source>COMMAND [ARGUMENTS...]</source>
        <translation>COMMAND [ARGUMENTS...]</translation>
    </message>
    <message>
        <source>--parallel takes a number from 1 to %1</source>
        <translation>--parallel nimmt eine Zahl von 1 bis %1</translation>
    </message>
    <message>
        <source>--timeout takes a number of seconds from 1 to %1</source>
        <translation>--timeout nimmt eine Zahl von Sekunden von 1 bis %1</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>unbekannter Befehl &quot;%1&quot;</translation>
    </message>
    <message>
        <source>no host given</source>
        <translation>kein Host angegeben</translation>
    </message>
    <message>
        <source>Give up on a device that is not done after SECONDS in all.</source>
        <translation>Ein Gerät aufgeben, das nach insgesamt SECONDS nicht fertig ist.</translation>
    </message>
    <message>
        <source>Print only what went wrong: the devices that failed, and errors.</source>
        <translation>Nur ausgeben, was schiefging: die fehlgeschlagenen Geräte und Fehler.</translation>
    </message>
    <message>
        <source>Print each device&apos;s result as soon as it is done, not in the order of the hosts.</source>
        <translation>Das Ergebnis jedes Geräts ausgeben, sobald es fertig ist, nicht in der Reihenfolge der Hosts.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version anzeigen.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Works on KVN devices from the command line.

Commands:
%1
&quot;kvnctl COMMAND --help&quot; describes a command and its options.
Exit status: 0 every device succeeded, 1 some failed, 2 usage error or a local problem (nothing sent), 128 + N ended by signal N.</source>
        <translation>Arbeitet von der Befehlszeile aus mit KVN-Geräten.

Befehle:
%1
&quot;kvnctl BEFEHL --help&quot; beschreibt einen Befehl und seine Optionen.
Rückgabewert: 0 jedes Gerät erfolgreich, 1 einige fehlgeschlagen, 2 Aufruffehler oder ein lokales Problem (nichts gesendet), 128 + N durch Signal N beendet.</translation>
    </message>
    <message>
        <source>--max-time takes a number of seconds from 1 to %1</source>
        <translation>--max-time nimmt eine Zahl von Sekunden von 1 bis %1</translation>
    </message>
    <message>
        <source>interrupted by %1</source>
        <translation>unterbrochen durch %1</translation>
    </message>
    <message>
        <source>kvnctl: %1</source>
        <translation>kvnctl: %1</translation>
    </message>
    <message>
        <source>kvnctl: %1; left unfinished: %2</source>
        <translation>kvnctl: %1; nicht fertig geworden: %2</translation>
    </message>
    <message>
        <source>Write the table&apos;s columns as comma-separated values (RFC 4180, UTF-8), one record per device.</source>
        <translation>Die Spalten der Tabelle als kommagetrennte Werte schreiben (RFC 4180, UTF-8), ein Datensatz je Gerät.</translation>
    </message>
    <message>
        <source>--json and --csv exclude each other</source>
        <translation>--json und --csv schließen einander aus</translation>
    </message>
    <message>
        <source>the history is not recorded: %1</source>
        <translation>der Verlauf wird nicht aufgezeichnet: %1</translation>
    </message>
    <message>
        <source>Work on the devices of the group NAME of the manager&apos;s device list (may be given more than once).</source>
        <translation>Mit den Geräten der Gruppe NAME aus der Geräteliste des Managers arbeiten (auch mehrfach anzugeben).</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>kvnctl: the history lost the row of %1: %2</source>
        <translation>kvnctl: dem Verlauf fehlt die Zeile für %1: %2</translation>
    </message>
</context>
<context>
    <name>CtlOutput</name>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>%1: %2 of %3 bytes (%4 %)</source>
        <translation>%1: %2 von %3 Bytes (%4 %)</translation>
    </message>
    <message>
        <source>%1: %2 bytes</source>
        <translation>%1: %2 Bytes</translation>
    </message>
    <message>
        <source>%1 of %2 addresses asked (%3 %)</source>
        <translation>%1 von %2 Adressen abgefragt (%3 %)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>CtlQueuesCommand</name>
    <message>
        <source>queues copy works on one device</source>
        <translation>queues copy arbeitet mit einem Gerät</translation>
    </message>
    <message>
        <source>Failed to open the database in %1: %2</source>
        <translation>Die Datenbank in %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Failed to load information from database!</source>
        <translation>Die Informationen konnten nicht aus der Datenbank geladen werden!</translation>
    </message>
    <message>
        <source>First you need to duplicate queues and driver from an KVN into the local database.</source>
        <translation>Zuerst müssen Sie Warteschlangen und Treiber von einem KVN in die lokale Datenbank duplizieren.</translation>
    </message>
    <message>
        <source>These drivers have names that cannot be sent to a KVN: %1</source>
        <translation>Diese Treiber haben Namen, die nicht an ein KVN gesendet werden können: %1</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>QUEUES</source>
        <translation>WARTESCHLANGEN</translation>
    </message>
    <message>
        <source>DRIVERS</source>
        <translation>TREIBER</translation>
    </message>
    <message>
        <source>NEW FILES</source>
        <translation>NEUE DATEIEN</translation>
    </message>
    <message>
        <source>NOT COPIED</source>
        <translation>NICHT KOPIERT</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>Copies queues and drivers into the local database, installs them on devices, or lists the database&apos;s queues and drivers with their keys.</source>
        <translation>Kopiert Warteschlangen und Treiber in die lokale Datenbank, installiert sie auf Geräten oder listet die Warteschlangen und Treiber der Datenbank mit ihren Schlüsseln auf.</translation>
    </message>
    <message>
        <source>queues needs copy, install or list</source>
        <translation>queues braucht copy, install oder list</translation>
    </message>
    <message>
        <source>queues list takes no hosts or keys</source>
        <translation>queues list nimmt keine Hosts oder Schlüssel</translation>
    </message>
    <message>
        <source>KIND</source>
        <translation>ART</translation>
    </message>
    <message>
        <source>KEY</source>
        <translation>SCHLÜSSEL</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>SOURCE</source>
        <translation>QUELLE</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>VERSION</translation>
    </message>
    <message>
        <source>ENVIRONMENT</source>
        <translation>UMGEBUNG</translation>
    </message>
    <message>
        <source>Not in the local database: %1 (&quot;kvnctl queues list&quot; shows its keys)</source>
        <translation>Nicht in der lokalen Datenbank: %1 (&quot;kvnctl queues list&quot; zeigt ihre Schlüssel)</translation>
    </message>
</context>
<context>
    <name>CtlQueuesCopyJob</name>
    <message>
        <source>Not copied: %1</source>
        <translation>Nicht kopiert: %1</translation>
    </message>
</context>
<context>
    <name>CtlQueuesInstallJob</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
</context>
<context>
    <name>CtlReboot</name>
    <message>
        <source>HOST...</source>
        <translation>HOST...</translation>
    </message>
    <message>
        <source>Restarts the devices.</source>
        <translation>Startet die Geräte neu.</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>unerwartetes Argument %1</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>SOFTWARE</source>
        <translation>SOFTWARE</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
</context>
<context>
    <name>CtlRebootJob</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
</context>
<context>
    <name>CtlRolloutCommand</name>
    <message>
        <source>Installs an image in stages (canaries first, then batches) that halt on failures and can be resumed after an interruption.</source>
        <translation>Installiert ein Image in Stufen (zuerst Vorreiter, dann Gruppen), die bei Fehlern anhalten und nach einer Unterbrechung fortgesetzt werden können.</translation>
    </message>
    <message>
        <source>How many devices go first, alone in their stage (default %1).</source>
        <translation>Wie viele Geräte vorangehen, allein in ihrer Stufe (Vorgabe %1).</translation>
    </message>
    <message>
        <source>count</source>
        <translation>Anzahl</translation>
    </message>
    <message>
        <source>How many devices each later stage takes (default %1).</source>
        <translation>Wie viele Geräte jede weitere Stufe umfasst (Vorgabe %1).</translation>
    </message>
    <message>
        <source>How many devices after the canaries may fail before the installation halts: a count, or a percentage such as 10% (default %1%).</source>
        <translation>Wie viele Geräte nach den Vorreitern scheitern dürfen, bevor die Installation anhält: eine Anzahl oder ein Prozentsatz wie 10% (Vorgabe %1%).</translation>
    </message>
    <message>
        <source>Seconds to wait between stages.</source>
        <translation>Sekunden Wartezeit zwischen den Stufen.</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Ask on the terminal before each stage after the first.</source>
        <translation>Vor jeder Stufe nach der ersten auf dem Terminal nachfragen.</translation>
    </message>
    <message>
        <source>Wait up to &lt;seconds&gt; for each device to report the new version (default: the manager&apos;s setting, 600).</source>
        <translation>Bis zu &lt;Sekunden&gt; warten, bis jedes Gerät die neue Version meldet (Vorgabe: die Einstellung des Managers, 600).</translation>
    </message>
    <message>
        <source>On resume, send the image again also to devices that took it and failed afterwards.</source>
        <translation>Beim Fortsetzen das Image auch Geräten erneut senden, die es angenommen haben und danach gescheitert sind.</translation>
    </message>
    <message>
        <source>rollout needs start, resume, abort, status or list</source>
        <translation>rollout braucht start, resume, abort, status oder list</translation>
    </message>
    <message>
        <source>the plan&apos;s options go with rollout start only</source>
        <translation>die Optionen des Plans gehören nur zu rollout start</translation>
    </message>
    <message>
        <source>--retry-failed goes with rollout resume only</source>
        <translation>--retry-failed gehört nur zu rollout resume</translation>
    </message>
    <message>
        <source>rollout start needs an image file</source>
        <translation>rollout start braucht eine Image-Datei</translation>
    </message>
    <message>
        <source>rollout list takes no arguments</source>
        <translation>rollout list nimmt keine Argumente</translation>
    </message>
    <message>
        <source>--canary takes a number from 0 to %1</source>
        <translation>--canary nimmt eine Zahl von 0 bis %1</translation>
    </message>
    <message>
        <source>--batch takes a number from 1 to %1</source>
        <translation>--batch nimmt eine Zahl von 1 bis %1</translation>
    </message>
    <message>
        <source>--max-failures takes a count, or a percentage from 0% to 100%</source>
        <translation>--max-failures nimmt eine Anzahl oder einen Prozentsatz von 0% bis 100%</translation>
    </message>
    <message>
        <source>--pause and --confirm exclude each other</source>
        <translation>--pause und --confirm schließen einander aus</translation>
    </message>
    <message>
        <source>--pause takes seconds from 0 to %1</source>
        <translation>--pause nimmt Sekunden von 0 bis %1</translation>
    </message>
    <message>
        <source>--confirm asks on a terminal, and there is none</source>
        <translation>--confirm fragt auf einem Terminal nach, und es gibt keines</translation>
    </message>
    <message>
        <source>--check-time takes seconds from 1 to %1</source>
        <translation>--check-time nimmt Sekunden von 1 bis %1</translation>
    </message>
    <message>
        <source>rollout %1 needs the number of one staged installation</source>
        <translation>rollout %1 braucht die Nummer einer gestuften Installation</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>NR</translation>
    </message>
    <message>
        <source>STATE</source>
        <translation>ZUSTAND</translation>
    </message>
    <message>
        <source>CREATED</source>
        <translation>ANGELEGT</translation>
    </message>
    <message>
        <source>IMAGE</source>
        <translation>IMAGE</translation>
    </message>
    <message>
        <source>TO</source>
        <translation>NACH</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>GERÄTE</translation>
    </message>
    <message>
        <source>INSTALLED</source>
        <translation>INSTALLIERT</translation>
    </message>
    <message>
        <source>SKIPPED</source>
        <translation>ÜBERSPRUNGEN</translation>
    </message>
    <message>
        <source>FAILED</source>
        <translation>GESCHEITERT</translation>
    </message>
    <message>
        <source>LEFT</source>
        <translation>OFFEN</translation>
    </message>
    <message>
        <source>REASON</source>
        <translation>GRUND</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>STAGE</source>
        <translation>STUFE</translation>
    </message>
    <message>
        <source>FROM</source>
        <translation>VON</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>kvnctl: %1</source>
        <translation>kvnctl: %1</translation>
    </message>
    <message>
        <source>the local database cannot be opened: %1</source>
        <translation>die lokale Datenbank kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>there is no staged installation</source>
        <translation>es gibt keine gestufte Installation</translation>
    </message>
    <message>
        <source>Staged installation %1: %2 %3</source>
        <translation>Gestufte Installation %1: %2 %3</translation>
    </message>
    <message numerus="yes">
        <source>Staged installation %1: %2 on %n device(s) in %3 stage(s)</source>
        <translation>
            <numerusform>Gestufte Installation %1: %2 auf %n Gerät in %3 Stufe(n)</numerusform>
            <numerusform>Gestufte Installation %1: %2 auf %n Geräten in %3 Stufe(n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stage %1 of %2: %n device(s)</source>
        <translation>
            <numerusform>Stufe %1 von %2: %n Gerät</numerusform>
            <numerusform>Stufe %1 von %2: %n Geräte</numerusform>
        </translation>
    </message>
    <message>
        <source>Staged installation %1: %2, %3</source>
        <translation>Gestufte Installation %1: %2, %3</translation>
    </message>
    <message>
        <source>Go on with stage %1 of %2? [y/N] </source>
        <translation>Mit Stufe %1 von %2 fortfahren? [j/N] </translation>
    </message>
    <message>
        <source>y</source>
        <translation>j</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Stopped before stage %1 at the user&apos;s request</source>
        <translation>Vor Stufe %1 auf Wunsch des Benutzers angehalten</translation>
    </message>
    <message>
        <source>the process that runs staged installation %1 did not stop it within %2 seconds</source>
        <translation>der Prozess, der die gestufte Installation %1 ausführt, hat sie nicht innerhalb von %2 Sekunden beendet</translation>
    </message>
    <message>
        <source>RUNNING</source>
        <translation>LÄUFT</translation>
    </message>
</context>
<context>
    <name>CtlRunner</name>
    <message>
        <source>Nothing to do</source>
        <translation>Nichts zu tun</translation>
    </message>
    <message>
        <source>Operation timed out after %1 seconds (--max-time)</source>
        <translation>Zeitüberschreitung nach %1 Sekunden (--max-time)</translation>
    </message>
</context>
<context>
    <name>CtlScan</name>
    <message>
        <source>RANGE...</source>
        <translation>RANGE...</translation>
    </message>
    <message>
        <source>Finds devices in address ranges (a.b.c.d-e.f.g.h or a.b.c.d/n).</source>
        <translation>Findet Geräte in Adressbereichen (a.b.c.d-e.f.g.h oder a.b.c.d/n).</translation>
    </message>
    <message>
        <source>Send at most N requests per second (1 to %1; default 10) where the network&apos;s owner allows it.</source>
        <translation>Höchstens N Anfragen pro Sekunde senden (1 bis %1; Vorgabe 10), wo der Betreiber des Netzes es erlaubt.</translation>
    </message>
    <message>
        <source>--rate takes a number from 1 to %1</source>
        <translation>--rate nimmt eine Zahl von 1 bis %1</translation>
    </message>
    <message>
        <source>scan takes ranges, not hosts</source>
        <translation>scan nimmt Bereiche, keine Hosts</translation>
    </message>
    <message>
        <source>no range given</source>
        <translation>kein Bereich angegeben</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>SOFTWARE</source>
        <translation>SOFTWARE</translation>
    </message>
    <message>
        <source>TYPE</source>
        <translation>TYP</translation>
    </message>
    <message>
        <source>DEFAULT NAME</source>
        <translation>STANDARDNAME</translation>
    </message>
    <message>
        <source>Scan more than %1 addresses (the size of a /16).</source>
        <translation>Mehr als %1 Adressen durchsuchen (die Größe eines /16).</translation>
    </message>
    <message>
        <source>the ranges hold %1 addresses, which take about %2 at %3 requests a second; more than %4 addresses need --yes</source>
        <translation>die Bereiche umfassen %1 Adressen, die bei %3 Anfragen pro Sekunde etwa %2 dauern; mehr als %4 Adressen brauchen --yes</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1 Minuten</translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation>%1 Stunden</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 Tage</translation>
    </message>
    <message>
        <source>Addresses to ask: %1 (about %2 at %3 requests a second).</source>
        <translation>Abzufragende Adressen: %1 (etwa %2 bei %3 Anfragen pro Sekunde).</translation>
    </message>
    <message>
        <source>kvnctl: the scan asked %1 of %2 addresses</source>
        <translation>kvnctl: die Suche hat %1 von %2 Adressen abgefragt</translation>
    </message>
    <message>
        <source>LISTED</source>
        <translation>GELISTET</translation>
    </message>
    <message>
        <source>GROUP</source>
        <translation>GRUPPE</translation>
    </message>
</context>
<context>
    <name>CtlStatus</name>
    <message>
        <source>HOST...</source>
        <translation>HOST...</translation>
    </message>
    <message>
        <source>Shows each device&apos;s address, name, versions and state.</source>
        <translation>Zeigt Adresse, Name, Versionen und Status jedes Geräts.</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>SOFTWARE</source>
        <translation>SOFTWARE</translation>
    </message>
    <message>
        <source>FIRMWARE</source>
        <translation>FIRMWARE</translation>
    </message>
    <message>
        <source>STATE</source>
        <translation>STATUS</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
</context>
<context>
    <name>CtlStatusJob</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
</context>
<context>
    <name>CtlUpdatesCommand</name>
    <message>
        <source>Lists the device software the update server offers, and which devices could use it.</source>
        <translation>Listet die Gerätesoftware, die der Update-Server anbietet, und welche Geräte sie verwenden könnten.</translation>
    </message>
    <message>
        <source>Cannot connect to the update server.</source>
        <translation>Keine Verbindung zum Update-Server.</translation>
    </message>
    <message>
        <source>The update server&apos;s list could not be read: %1</source>
        <translation>Die Liste des Update-Servers konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>HOST</source>
        <translation>HOST</translation>
    </message>
    <message>
        <source>ROW</source>
        <translation>ZEILE</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>VERSION</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>GRÖSSE</translation>
    </message>
    <message>
        <source>SOFTWARE</source>
        <translation>SOFTWARE</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>UPDATE</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
</context>
<context>
    <name>CtlUpdatesJob</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
</context>
<context>
    <name>Database</name>
    <message>
        <source>Creating &quot;%1&quot; ...</source>
        <translation>„%1“ wird erstellt ...</translation>
    </message>
    <message>
        <source>Failed to create directory %1</source>
        <translation>Das Verzeichnis %1 konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Failed to create database table %1: %2</source>
        <translation>Die Datenbanktabelle %1 konnte nicht erstellt werden: %2</translation>
    </message>
    <message>
        <source>Database is not open</source>
        <translation>Die Datenbank ist nicht geöffnet</translation>
    </message>
    <message>
        <source>Failed to enter database directory %1</source>
        <translation>In das Datenbankverzeichnis %1 konnte nicht gewechselt werden</translation>
    </message>
    <message>
        <source>Failed open database: %1</source>
        <translation>Die Datenbank konnte nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>database text</source>
        <translation>Datenbanktext</translation>
    </message>
    <message>
        <source>Failed to look up file &quot;%1&quot;</source>
        <translation>Die Datei „%1“ konnte nicht nachgeschlagen werden</translation>
    </message>
    <message>
        <source>Failed to store file &quot;%1&quot;: %2</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Store file</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Failed to store file &quot;%1&quot;</source>
        <translation>Die Datei „%1“ konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>No file name provided</source>
        <translation>Kein Dateiname angegeben</translation>
    </message>
    <message>
        <source>Invalid file name %1</source>
        <translation>Ungültiger Dateiname %1</translation>
    </message>
    <message>
        <source>File %1 does not exist</source>
        <translation>Die Datei %1 existiert nicht</translation>
    </message>
    <message>
        <source>Failed to open file %1</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Failed to read from file %1</source>
        <translation>Die Datei %1 konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>File %1 is not a driver file</source>
        <translation>Die Datei %1 ist keine Treiberdatei</translation>
    </message>
    <message>
        <source>Failed to write the image: %1</source>
        <translation>Das Image konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Failed to append file %1 to image.</source>
        <translation>Die Datei %1 konnte nicht an das Image angehängt werden.</translation>
    </message>
    <message>
        <source>The image is not writable</source>
        <translation>Das Image ist nicht beschreibbar</translation>
    </message>
    <message>
        <source>Only %1 printers found while %2 specified</source>
        <translation>Nur %1 Drucker gefunden, angegeben waren %2</translation>
    </message>
    <message>
        <source>Only %1 drivers found while %2 specified</source>
        <translation>Nur %1 Treiber gefunden, angegeben waren %2</translation>
    </message>
    <message>
        <source>Store queue</source>
        <translation>Warteschlange speichern</translation>
    </message>
    <message>
        <source>Failed to store queue &quot;%1&quot;: %2</source>
        <translation>Die Warteschlange „%1“ konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Failed to store queue &quot;%1&quot;</source>
        <translation>Die Warteschlange „%1“ konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Store driver</source>
        <translation>Treiber speichern</translation>
    </message>
    <message>
        <source>Failed to store driver &quot;%1&quot;: %2</source>
        <translation>Der Treiber „%1“ konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Failed to store driver &quot;%1&quot;</source>
        <translation>Der Treiber „%1“ konnte nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>DeviceAction</name>
    <message>
        <source>Sending to %1 failed (%2); trying again in %3 s (%4 of %5)</source>
        <translation>Senden an %1 fehlgeschlagen (%2); neuer Versuch in %3 s (%4 von %5)</translation>
    </message>
    <message>
        <source>No password for the session login</source>
        <translation>Kein Passwort für die Sitzungsanmeldung</translation>
    </message>
</context>
<context>
    <name>DeviceHistory</name>
    <message>
        <source>The history cannot be written</source>
        <translation>Der Verlauf kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The database is not open</source>
        <translation>Die Datenbank ist nicht geöffnet</translation>
    </message>
    <message>
        <source>The history cannot be read</source>
        <translation>Der Verlauf kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The history could not keep the %1 of %2: %3</source>
        <translation>Der Verlauf konnte „%1“ auf %2 nicht festhalten: %3</translation>
    </message>
</context>
<context>
    <name>DeviceHistoryWidget</name>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ausgang</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Save the device&apos;s history as comma-separated values</source>
        <translation>Den Verlauf des Geräts als kommagetrennte Werte speichern</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>No device selected</source>
        <translation>Kein Gerät ausgewählt</translation>
    </message>
    <message>
        <source>The history is not available</source>
        <translation>Der Verlauf ist nicht verfügbar</translation>
    </message>
    <message>
        <source>The history cannot be read: %1</source>
        <translation>Der Verlauf kann nicht gelesen werden: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n action(s)</source>
        <translation>
            <numerusform>%n Aktion</numerusform>
            <numerusform>%n Aktionen</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>history-%1.csv</source>
        <translation>verlauf-%1.csv</translation>
    </message>
    <message>
        <source>Export history</source>
        <translation>Verlauf exportieren</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>Kommagetrennte Werte (*.csv)</translation>
    </message>
    <message>
        <source>The history cannot be saved: %1</source>
        <translation>Der Verlauf kann nicht gespeichert werden: %1</translation>
    </message>
</context>
<context>
    <name>DeviceInstallation</name>
    <message>
        <source>The request could not be sent</source>
        <translation>Die Anfrage konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>The image names no version the device could report</source>
        <translation>Das Image nennt keine Version, die das Gerät melden könnte</translation>
    </message>
    <message>
        <source>The image %1 has changed since it was read</source>
        <translation>Das Image %1 hat sich geändert, seit es gelesen wurde</translation>
    </message>
    <message>
        <source>Login refused</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>No password for the session login</source>
        <translation>Kein Passwort für die Sitzungsanmeldung</translation>
    </message>
    <message>
        <source>%1 speaks the old protocol: it reports no version to check the installation by</source>
        <translation>%1 spricht das alte Protokoll: es meldet keine Version, an der sich die Installation prüfen ließe</translation>
    </message>
</context>
<context>
    <name>DeviceReply</name>
    <message>
        <source>The upload&apos;s body ended after %1 of %2 bytes: %3</source>
        <translation>Der Inhalt des Uploads endete nach %1 von %2 Bytes: %3</translation>
    </message>
    <message>
        <source>The reply&apos;s header is too long</source>
        <translation>Der Kopf der Antwort ist zu lang</translation>
    </message>
    <message>
        <source>Invalid reply from the device</source>
        <translation>Ungültige Antwort vom Gerät</translation>
    </message>
    <message>
        <source>Invalid chunked reply from the device</source>
        <translation>Ungültige Antwort in Blöcken (chunked) vom Gerät</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation>Verbindung geschlossen</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>Host %1 nicht gefunden</translation>
    </message>
    <message>
        <source>Error transferring %1 - server replied: %2</source>
        <translation>Fehler bei der Übertragung von %1 - Antwort des Servers: %2</translation>
    </message>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
</context>
<context>
    <name>EmptyListHint</name>
    <message>
        <source>The list of KVNs is empty. Find the KVNs on your network, or add one by its host name or IP address.</source>
        <translation>Die Liste der KVNs ist leer. Suchen Sie die KVNs in Ihrem Netzwerk, oder fügen Sie eines über seinen Hostnamen oder seine IP-Adresse hinzu.</translation>
    </message>
    <message>
        <source>&amp;Find KVNs...</source>
        <translation>KVNs &amp;finden...</translation>
    </message>
    <message>
        <source>A&amp;dd KVN...</source>
        <translation>KVN hin&amp;zufügen...</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Install queues and drivers</source>
        <translation>Warteschlangen und Treiber installieren</translation>
    </message>
    <message>
        <source>These drivers have names that cannot be sent to a KVN: %1</source>
        <translation>Diese Treiber haben Namen, die nicht an ein KVN gesendet werden können: %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Waiting for acknowledgment...</source>
        <translation>Warten auf Bestätigung ...</translation>
    </message>
    <message>
        <source>Creating configuration file ...</source>
        <translation>Konfigurationsdatei wird erstellt ...</translation>
    </message>
    <message>
        <source>Transmitting KVN configuration file ...</source>
        <translation>KVN-Konfigurationsdatei wird übertragen ...</translation>
    </message>
    <message>
        <source>not logged in</source>
        <translation>nicht angemeldet</translation>
    </message>
    <message>
        <source>Failed to install queues and drivers on %1: %2</source>
        <translation>Die Warteschlangen und Treiber konnten nicht auf %1 installiert werden: %2</translation>
    </message>
    <message>
        <source>Successfully transmitted KVN configuration file to %1</source>
        <translation>Die KVN-Konfigurationsdatei wurde an %1 übertragen</translation>
    </message>
</context>
<context>
    <name>FileLoader</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Finder</name>
    <message>
        <source>Find KVNs</source>
        <translation>KVNs suchen</translation>
    </message>
    <message>
        <source>IP Ranges</source>
        <translation>IP-Bereiche</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Found KVN(s)</source>
        <translation>Gefundene KVNs</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Default Name</source>
        <translation>Standardname</translation>
    </message>
    <message>
        <source>SW Version</source>
        <translation>SW-Version</translation>
    </message>
    <message>
        <source>Add all</source>
        <translation>Alle hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No range is ticked: tick the ranges to search.</source>
        <translation>Kein Bereich ist angehakt: Haken Sie die zu durchsuchenden Bereiche an.</translation>
    </message>
    <message>
        <source>%1 of %2 addresses asked</source>
        <translation>%1 von %2 Adressen abgefragt</translation>
    </message>
    <message>
        <source>%1 of %2 addresses asked, about %3 left</source>
        <translation>%1 von %2 Adressen abgefragt, noch etwa %3</translation>
    </message>
    <message>
        <source>Scanning %1 ...</source>
        <translation>%1 wird durchsucht ...</translation>
    </message>
    <message>
        <source>Waiting for late responses ...</source>
        <translation>Warten auf späte Antworten ...</translation>
    </message>
    <message>
        <source>Search complete.</source>
        <translation>Suche abgeschlossen.</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>%1 is already in the list</source>
        <translation>%1 ist bereits in der Liste</translation>
    </message>
</context>
<context>
    <name>FleetAlerts</name>
    <message>
        <source>KVN %1 does not answer any more.</source>
        <translation>KVN %1 antwortet nicht mehr.</translation>
    </message>
    <message>
        <source>KVN %1 answers again.</source>
        <translation>KVN %1 antwortet wieder.</translation>
    </message>
    <message>
        <source>The software of KVN %1 changed from %2 to %3.</source>
        <translation>Die Software von KVN %1 hat sich von %2 auf %3 geändert.</translation>
    </message>
</context>
<context>
    <name>FleetRefresh</name>
    <message>
        <source>%1 of %2 requests done.</source>
        <translation>%1 von %2 Anfragen erledigt.</translation>
    </message>
    <message>
        <source>Failed to retrieve information from %1 KVN(s).</source>
        <translation>Von %1 KVN(s) konnten keine Informationen abgerufen werden.</translation>
    </message>
    <message>
        <source>Failed to rename %1 to %2: %3</source>
        <translation>%1 konnte nicht in %2 umbenannt werden: %3</translation>
    </message>
    <message>
        <source>Failed to download the lastest backup image from %1: %2</source>
        <translation>Das neueste Backup-Image von %1 konnte nicht heruntergeladen werden: %2</translation>
    </message>
    <message>
        <source>Successfully stored the lastest backup image from %1</source>
        <translation>Das neueste Backup-Image von %1 wurde gespeichert</translation>
    </message>
    <message>
        <source>Failed to create backup directory %1</source>
        <translation>Das Backup-Verzeichnis %1 konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Created backup directory %1</source>
        <translation>Backup-Verzeichnis %1 erstellt</translation>
    </message>
</context>
<context>
    <name>HistoryEntry</name>
    <message>
        <source>Installation</source>
        <translation>Installation</translation>
    </message>
    <message>
        <source>Staged installation</source>
        <translation>Gestaffelte Installation</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Neustart</translation>
    </message>
    <message>
        <source>Backup created</source>
        <translation>Backup erstellt</translation>
    </message>
    <message>
        <source>Backup deleted</source>
        <translation>Backup gelöscht</translation>
    </message>
    <message>
        <source>Backup downloaded</source>
        <translation>Backup heruntergeladen</translation>
    </message>
    <message>
        <source>Queues installed</source>
        <translation>Warteschlangen installiert</translation>
    </message>
    <message>
        <source>Queues copied</source>
        <translation>Warteschlangen kopiert</translation>
    </message>
    <message>
        <source>Update wizard</source>
        <translation>Update-Assistent</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ImageCheck</name>
    <message>
        <source>it is incomplete (%1 of %2 bytes)</source>
        <translation>die Datei ist unvollständig (%1 von %2 Bytes)</translation>
    </message>
    <message>
        <source>it is no valid software image</source>
        <translation>die Datei ist kein gültiges Software-Image</translation>
    </message>
    <message>
        <source>it is a %1, not a software image</source>
        <translation>die Datei ist ein %1, kein Software-Image</translation>
    </message>
    <message>
        <source>it holds version %1, not %2</source>
        <translation>die Datei enthält Version %1, nicht %2</translation>
    </message>
    <message>
        <source>its content does not match the server&apos;s digest</source>
        <translation>ihr Inhalt passt nicht zur Prüfsumme des Servers</translation>
    </message>
    <message>
        <source>it does not suit a device at version %1</source>
        <translation>sie passt nicht zu einem Gerät mit Version %1</translation>
    </message>
</context>
<context>
    <name>Import2Dialog</name>
    <message>
        <source>Duplicate Queues and Drivers</source>
        <translation>Warteschlangen und Treiber duplizieren</translation>
    </message>
    <message>
        <source>Load queues</source>
        <translation>Warteschlangen laden</translation>
    </message>
    <message>
        <source>Load drivers</source>
        <translation>Treiber laden</translation>
    </message>
    <message>
        <source>Loading driver files ...</source>
        <translation>Treiberdateien werden geladen ...</translation>
    </message>
    <message>
        <source>File %v of %m</source>
        <translation>Datei %v von %m</translation>
    </message>
    <message>
        <source>Loading %1 ...</source>
        <translation>%1 wird geladen ...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>An error occured while duplicating queues and drivers.</source>
        <translation>Beim Duplizieren der Warteschlangen und Treiber ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Queues and drivers have been duplicated.</source>
        <translation>Die Warteschlangen und Treiber wurden dupliziert.</translation>
    </message>
    <message numerus="yes">
        <source>%n more</source>
        <translation>
            <numerusform>%n weiterer Eintrag</numerusform>
            <numerusform>%n weitere Einträge</numerusform>
        </translation>
    </message>
    <message>
        <source>Duplicated %1 queues, %2 drivers and %3 new driver files. Not duplicated: %4.</source>
        <translation>%1 Warteschlangen, %2 Treiber und %3 neue Treiberdateien dupliziert. Nicht dupliziert: %4.</translation>
    </message>
</context>
<context>
    <name>InstallAction</name>
    <message>
        <source>Failed to update the selected devices</source>
        <translation>Die ausgewählten Geräte konnten nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>Updated %1 devices with %2 errors</source>
        <translation>%1 Geräte aktualisiert, %2 Fehler</translation>
    </message>
    <message>
        <source>The software image has been transmitted to all selected devices.</source>
        <translation>Das Software-Image wurde an alle ausgewählten Geräte übertragen.</translation>
    </message>
</context>
<context>
    <name>InstallDialog</name>
    <message>
        <source>Install software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>%1 (%2/%3) ... trying again (%4 of %5)</source>
        <translation>%1 (%2/%3) ... neuer Versuch (%4 von %5)</translation>
    </message>
    <message>
        <source>Failed to install software image on %1: %2</source>
        <translation>Das Software-Image konnte nicht auf %1 installiert werden: %2</translation>
    </message>
    <message>
        <source>Failed to install software on &quot;%1&quot;: %2</source>
        <translation>Die Software konnte nicht auf „%1“ installiert werden: %2</translation>
    </message>
    <message>
        <source>not logged in</source>
        <translation>nicht angemeldet</translation>
    </message>
    <message>
        <source>Successfully installed software on %1.</source>
        <translation>Die Software wurde auf %1 installiert.</translation>
    </message>
    <message>
        <source>%1 is writing the image…</source>
        <translation>%1 schreibt das Image…</translation>
    </message>
    <message>
        <source>The installation was cancelled.</source>
        <translation>Die Installation wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The installation was cancelled; not installed on %1.</source>
        <translation>Die Installation wurde abgebrochen; nicht installiert auf %1.</translation>
    </message>
    <message>
        <source>%1 had received the whole image when the installation was cancelled; it may still install it.</source>
        <translation>%1 hatte das ganze Image schon erhalten, als die Installation abgebrochen wurde; es installiert es womöglich noch.</translation>
    </message>
</context>
<context>
    <name>InstallationCheck</name>
    <message>
        <source>%1 runs version %2 now.</source>
        <translation>%1 läuft jetzt mit Version %2.</translation>
    </message>
    <message>
        <source>%1 still reports %2 after installing %3</source>
        <translation>%1 meldet nach der Installation von %3 noch immer %2</translation>
    </message>
    <message>
        <source>%1 has not answered since installing %2</source>
        <translation>%1 hat seit der Installation von %2 nicht geantwortet</translation>
    </message>
</context>
<context>
    <name>InstallationPolicy</name>
    <message>
        <source>The image (major version %1) does not suit software %2, firmware %3</source>
        <translation>Das Image (Hauptversion %1) passt nicht zu Software %2, Firmware %3</translation>
    </message>
    <message>
        <source>Only Software Images or Modules can be selected for KVN Manager incompatible KVNs</source>
        <translation>Für KVNs, die nicht mit dem KVN Manager kompatibel sind, können nur Software-Images oder Module ausgewählt werden</translation>
    </message>
</context>
<context>
    <name>InstallerVerifier</name>
    <message>
        <source>The installer has no valid signature.</source>
        <translation>Das Installationsprogramm hat keine gültige Signatur.</translation>
    </message>
    <message>
        <source>The installer cannot be read: %1</source>
        <translation>Das Installationsprogramm kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The installer&apos;s signature does not match: it may have been altered.</source>
        <translation>Die Signatur des Installationsprogramms stimmt nicht: Es wurde möglicherweise verändert.</translation>
    </message>
</context>
<context>
    <name>KVNInfo</name>
    <message>
        <source>Loading settings of KVN %1...</source>
        <translation>Einstellungen des KVN %1 werden geladen ...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>KVNInfoWidget</name>
    <message>
        <source>Property</source>
        <translation>Eigenschaft</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Host name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Default name</source>
        <translation>Standardname</translation>
    </message>
    <message>
        <source>Software Version</source>
        <translation>Softwareversion</translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation>Firmwareversion</translation>
    </message>
    <message>
        <source>Hardware Version</source>
        <translation>Hardwareversion</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>HW Address</source>
        <translation>HW-Adresse</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Netmask</source>
        <translation>Netzmaske</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Domain name</source>
        <translation>Domänenname</translation>
    </message>
    <message>
        <source>Primary nameserver</source>
        <translation>Primärer Nameserver</translation>
    </message>
    <message>
        <source>Secondary nameserver</source>
        <translation>Sekundärer Nameserver</translation>
    </message>
    <message>
        <source>DNS suffixes</source>
        <translation>DNS-Suffixe</translation>
    </message>
    <message>
        <source>Date and Time</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Time server</source>
        <translation>Zeitserver</translation>
    </message>
    <message>
        <source>Time zone</source>
        <translation>Zeitzone</translation>
    </message>
    <message>
        <source>MS Windows</source>
        <translation>MS Windows</translation>
    </message>
    <message>
        <source>Server role</source>
        <translation>Serverrolle</translation>
    </message>
    <message>
        <source>Standalone server</source>
        <translation>Eigenständiger Server</translation>
    </message>
    <message>
        <source>NT domain member</source>
        <translation>NT-Domänenmitglied</translation>
    </message>
    <message>
        <source>Active Directory domain member</source>
        <translation>Active-Directory-Domänenmitglied</translation>
    </message>
    <message>
        <source>Domain controler</source>
        <translation>Domänencontroller</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>Domäne</translation>
    </message>
    <message>
        <source>AD domain name</source>
        <translation>AD-Domänenname</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Joined</source>
        <translation>Beigetreten</translation>
    </message>
    <message>
        <source>Not joined</source>
        <translation>Nicht beigetreten</translation>
    </message>
    <message>
        <source>Memory usage</source>
        <translation>Speicherbelegung</translation>
    </message>
    <message>
        <source>Hardisk usage</source>
        <translation>Festplattenbelegung</translation>
    </message>
    <message>
        <source>Open connections</source>
        <translation>Offene Verbindungen</translation>
    </message>
    <message>
        <source>Notification</source>
        <translation>Benachrichtigung</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Errors only</source>
        <translation>Nur Fehler</translation>
    </message>
    <message>
        <source>Warnings and errors</source>
        <translation>Warnungen und Fehler</translation>
    </message>
    <message>
        <source>All messages</source>
        <translation>Alle Meldungen</translation>
    </message>
    <message>
        <source>Notification level</source>
        <translation>Benachrichtigungsstufe</translation>
    </message>
    <message>
        <source>SMTP server</source>
        <translation>SMTP-Server</translation>
    </message>
    <message>
        <source>Recipient</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>Miscellaneous</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Backup settings</source>
        <translation>Backup-Einstellungen</translation>
    </message>
    <message>
        <source>Harddisk model</source>
        <translation>Festplattenmodell</translation>
    </message>
    <message>
        <source>Queues</source>
        <translation>Warteschlangen</translation>
    </message>
    <message>
        <source>Drivers</source>
        <translation>Treiber</translation>
    </message>
</context>
<context>
    <name>KVNInstaller</name>
    <message>
        <source>Install Software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>KVN Images (*.bin)</source>
        <translation>KVN-Images (*.bin)</translation>
    </message>
    <message>
        <source>Image selection</source>
        <translation>Image-Auswahl</translation>
    </message>
    <message>
        <source>Select KVN image</source>
        <translation>KVN-Image auswählen</translation>
    </message>
    <message>
        <source>The selected image is not compatible with all selected KVNs.
It will be installed on the remaining compatible KVNs.</source>
        <translation>Das ausgewählte Image ist nicht mit allen ausgewählten KVNs kompatibel.
Es wird auf den übrigen, kompatiblen KVNs installiert.</translation>
    </message>
    <message>
        <source>Install software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>These KVNs already run version %1:
%2

Install the image on them again?</source>
        <translation>Diese KVNs laufen bereits mit Version %1:
%2

Das Image erneut auf ihnen installieren?</translation>
    </message>
    <message>
        <source>Already runs version %1: left out</source>
        <translation>Läuft bereits mit Version %1: ausgelassen</translation>
    </message>
    <message>
        <source>%1 already runs version %2; the image was not installed there.</source>
        <translation>%1 läuft bereits mit Version %2; das Image wurde dort nicht installiert.</translation>
    </message>
    <message>
        <source>&amp;Install</source>
        <translation>&amp;Installieren</translation>
    </message>
    <message>
        <source>The selected image is not valid: %1</source>
        <translation>Das ausgewählte Image ist nicht gültig: %1</translation>
    </message>
    <message>
        <source>The selected image suits none of the selected KVNs.</source>
        <translation>Das ausgewählte Image passt zu keinem der ausgewählten KVNs.</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>%1 already runs version %2.

Install the image on it again?</source>
        <translation>%1 läuft bereits mit Version %2.

Das Image erneut darauf installieren?</translation>
    </message>
    <message>
        <source>%1 had received the whole image when the installation was cancelled. It may still install it; its version is checked when it is read again.</source>
        <translation>%1 hatte das ganze Image schon erhalten, als die Installation abgebrochen wurde. Es installiert es womöglich noch; seine Version wird geprüft, sobald es wieder abgefragt wird.</translation>
    </message>
</context>
<context>
    <name>KVNPreferencesDlg</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Automatic Refresh</source>
        <translation>Automatisch aktualisieren</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Intervall</translation>
    </message>
    <message>
        <source>Display Columns</source>
        <translation>Angezeigte Spalten</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Backups</translation>
    </message>
    <message>
        <source>With automatic backup enabled, new backup files on the monitored KVN(s) in the list will be automatically downloaded and locally stored.</source>
        <translation>Bei eingeschaltetem automatischem Backup werden neue Backup-Dateien auf den überwachten KVNs der Liste automatisch heruntergeladen und lokal gespeichert.</translation>
    </message>
    <message>
        <source>Download Backup Images automatically</source>
        <translation>Backup-Images automatisch herunterladen</translation>
    </message>
    <message>
        <source>Backup Directory</source>
        <translation>Backup-Verzeichnis</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>Duplicated queues and drivers will be stored in a local database. Choose the directory, where the database lies.</source>
        <translation>Duplizierte Warteschlangen und Treiber werden in einer lokalen Datenbank gespeichert. Wählen Sie das Verzeichnis, in dem die Datenbank liegt.</translation>
    </message>
    <message>
        <source>Database Directory</source>
        <translation>Datenbankverzeichnis</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Do not use proxy on the addresses below</source>
        <translation>Für die folgenden Adressen keinen Proxy verwenden</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>Programmaktualisierung</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Default Download Directory</source>
        <translation>Standard-Download-Verzeichnis</translation>
    </message>
    <message>
        <source>Please choose a backup directory.</source>
        <translation>Bitte wählen Sie ein Backup-Verzeichnis aus.</translation>
    </message>
    <message>
        <source>The proxy port must be a number from 1 to %1.</source>
        <translation>Der Proxy-Port muss eine Zahl von 1 bis %1 sein.</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>The backup directory %1 cannot be created.</source>
        <translation>Das Backup-Verzeichnis %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>30 Seconds</source>
        <translation>30 Sekunden</translation>
    </message>
    <message>
        <source>1 Minute</source>
        <translation>1 Minute</translation>
    </message>
    <message>
        <source>5 Minutes</source>
        <translation>5 Minuten</translation>
    </message>
    <message>
        <source>20 Minutes</source>
        <translation>20 Minuten</translation>
    </message>
    <message>
        <source>60 Minutes</source>
        <translation>60 Minuten</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Meldungen</translation>
    </message>
    <message>
        <source>When a KVN stops answering (two refreshes in a row)</source>
        <translation>Wenn ein KVN nicht mehr antwortet (zwei Aktualisierungen in Folge)</translation>
    </message>
    <message>
        <source>When such a KVN answers again</source>
        <translation>Wenn ein solcher KVN wieder antwortet</translation>
    </message>
    <message>
        <source>When the software of a KVN changes without an installation from here</source>
        <translation>Wenn sich die Software eines KVN ohne eine Installation von hier aus ändert</translation>
    </message>
</context>
<context>
    <name>KVNRequest</name>
    <message>
        <source>Failed to resolve name %1</source>
        <translation>Der Name %1 konnte nicht aufgelöst werden</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Error from server: %1</source>
        <translation>Fehler vom Server: %1</translation>
    </message>
    <message>
        <source>Returned data is not in valid format</source>
        <translation>Die zurückgegebenen Daten haben kein gültiges Format</translation>
    </message>
    <message>
        <source>KVN Manager not supported</source>
        <translation>KVN Manager wird nicht unterstützt</translation>
    </message>
    <message>
        <source>HTTP response: %1</source>
        <translation>HTTP-Antwort: %1</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>Host %1 nicht gefunden</translation>
    </message>
    <message>
        <source>Failed to open %1: %2</source>
        <translation>%1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>HTML Error</source>
        <translation>HTML-Fehler</translation>
    </message>
    <message>
        <source>Failed to write the download: %1</source>
        <translation>Der Download konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Request timeout</source>
        <translation>Zeitüberschreitung der Anfrage</translation>
    </message>
    <message>
        <source>XML error: %1</source>
        <translation>XML-Fehler: %1</translation>
    </message>
    <message>
        <source>HTTP error: %1</source>
        <translation>HTTP-Fehler: %1</translation>
    </message>
    <message>
        <source>Unknown error %1</source>
        <translation>Unbekannter Fehler %1</translation>
    </message>
    <message>
        <source>%1: </source>
        <translation>%1: </translation>
    </message>
    <message>
        <source>The device&apos;s reply is larger than %1, the limit for a reply</source>
        <translation>Die Antwort des Geräts ist größer als %1, die Grenze für eine Antwort</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation>Verbindung geschlossen</translation>
    </message>
    <message>
        <source>Host not found</source>
        <translation>Host nicht gefunden</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>Zeitüberschreitung der Verbindung</translation>
    </message>
    <message>
        <source>Proxy authentication required</source>
        <translation>Proxy-Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>proxy %1:%2: %3</source>
        <translation>Proxy %1:%2: %3</translation>
    </message>
</context>
<context>
    <name>KVNTree</name>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>SW Version</source>
        <translation>SW-Version</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>FW-Version</translation>
    </message>
    <message>
        <source>HW Address</source>
        <translation>HW-Adresse</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>HW Version</source>
        <translation>HW-Version</translation>
    </message>
    <message>
        <source>Queues</source>
        <translation>Warteschlangen</translation>
    </message>
    <message>
        <source>Netmask</source>
        <translation>Netzmaske</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>Domäne</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Jobs</source>
        <translation>Aufträge</translation>
    </message>
    <message>
        <source>Connections</source>
        <translation>Verbindungen</translation>
    </message>
    <message>
        <source>Uptime</source>
        <translation>Laufzeit</translation>
    </message>
    <message>
        <source>Failed to resolve host name &quot;%1&quot;.</source>
        <translation>Der Hostname „%1“ konnte nicht aufgelöst werden.</translation>
    </message>
    <message>
        <source>%1 is already in the list</source>
        <translation>%1 ist bereits in der Liste</translation>
    </message>
    <message>
        <source>Internal error - failed to set passwords!</source>
        <translation>Interner Fehler – die Passwörter konnten nicht gesetzt werden!</translation>
    </message>
    <message>
        <source>A software update is available.</source>
        <translation>Ein Software-Update ist verfügbar.</translation>
    </message>
    <message>
        <source>Alter database directory</source>
        <translation>Datenbankverzeichnis ändern</translation>
    </message>
    <message>
        <source>Failed to open the database in %1: %2</source>
        <translation>Die Datenbank in %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>No database is open.</source>
        <translation>Es ist keine Datenbank geöffnet.</translation>
    </message>
    <message>
        <source>The database in %1 stays in use.</source>
        <translation>Die Datenbank in %1 bleibt in Gebrauch.</translation>
    </message>
    <message>
        <source>The database in %1 cannot be opened again: %2</source>
        <translation>Die Datenbank in %1 kann nicht wieder geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The queues and drivers stored so far stay in %1 and are not shown while the database in %2 is in use.
Use the database in %2?</source>
        <translation>Die bisher gespeicherten Warteschlangen und Treiber bleiben in %1 und werden nicht angezeigt, solange die Datenbank in %2 verwendet wird.
Die Datenbank in %2 verwenden?</translation>
    </message>
    <message>
        <source>Reached at %1</source>
        <translation>Erreicht unter %1</translation>
    </message>
    <message>
        <source>The database in %1 stays in use, without the history of actions.</source>
        <translation>Die Datenbank in %1 bleibt in Gebrauch, ohne den Verlauf der Aktionen.</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>New Group</source>
        <translation>Neue Gruppe</translation>
    </message>
    <message>
        <source>Name of the new group:</source>
        <translation>Name der neuen Gruppe:</translation>
    </message>
    <message>
        <source>There is a group named &quot;%1&quot; already.</source>
        <translation>Es gibt schon eine Gruppe namens „%1“.</translation>
    </message>
    <message>
        <source>Rename Group</source>
        <translation>Gruppe umbenennen</translation>
    </message>
    <message>
        <source>New name of the group &quot;%1&quot;:</source>
        <translation>Neuer Name der Gruppe „%1“:</translation>
    </message>
    <message>
        <source>Delete Group</source>
        <translation>Gruppe löschen</translation>
    </message>
    <message numerus="yes">
        <source>Delete the group &quot;%1&quot;? Its %n device(s) stay in the list, in no group.</source>
        <translation>
            <numerusform>Die Gruppe „%1“ löschen? Ihr %n Gerät bleibt in der Liste, ohne Gruppe.</numerusform>
            <numerusform>Die Gruppe „%1“ löschen? Ihre %n Geräte bleiben in der Liste, ohne Gruppe.</numerusform>
        </translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>Ohne Gruppe</translation>
    </message>
    <message>
        <source>%1 (%2 / %3)</source>
        <extracomment>A group&apos;s folder: its name, the devices that answered, those that did not.</extracomment>
        <translation>%1 (%2 / %3)</translation>
    </message>
    <message>
        <source>%1 answering, %2 not answering</source>
        <translation>%1 antworten, %2 antworten nicht</translation>
    </message>
    <message>
        <source>Staged installation: %1</source>
        <translation>Gestufte Installation: %1</translation>
    </message>
</context>
<context>
    <name>KVNTreeFolderMenu</name>
    <message>
        <source>&amp;New group...</source>
        <translation>&amp;Neue Gruppe...</translation>
    </message>
    <message>
        <source>Re&amp;name group...</source>
        <translation>Gruppe &amp;umbenennen...</translation>
    </message>
    <message>
        <source>&amp;Delete group</source>
        <translation>Gruppe &amp;löschen</translation>
    </message>
</context>
<context>
    <name>KVNTreeMenu</name>
    <message>
        <source>Context menu error!</source>
        <translation>Fehler im Kontextmenü!</translation>
    </message>
    <message>
        <source>&amp;Install software</source>
        <translation>Software &amp;installieren</translation>
    </message>
    <message>
        <source>Manage &amp;backup images</source>
        <translation>&amp;Backup-Images verwalten</translation>
    </message>
    <message>
        <source>Install &amp;queues and drivers</source>
        <translation>Warteschlangen und &amp;Treiber installieren</translation>
    </message>
    <message>
        <source>&amp;Duplicate queues and drivers</source>
        <translation>Warteschlangen und Treiber &amp;duplizieren</translation>
    </message>
    <message>
        <source>Check for software &amp;updates</source>
        <translation>Nach Software-&amp;Updates suchen</translation>
    </message>
    <message>
        <source>&amp;Reboot</source>
        <translation>&amp;Neu starten</translation>
    </message>
    <message>
        <source>&amp;Homepage</source>
        <translation>&amp;Webseite</translation>
    </message>
    <message>
        <source>Remove from &amp;list</source>
        <translation>Aus der &amp;Liste entfernen</translation>
    </message>
    <message>
        <source>Enter HTTP &amp;password</source>
        <translation>HTTP-&amp;Passwort eingeben</translation>
    </message>
    <message>
        <source>Re&amp;fresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Move to &amp;group</source>
        <translation>In &amp;Gruppe verschieben</translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>Ohne Gruppe</translation>
    </message>
    <message>
        <source>&amp;New group...</source>
        <translation>&amp;Neue Gruppe...</translation>
    </message>
</context>
<context>
    <name>KVNUpdater</name>
    <message>
        <source>You can install a new Software Version or Module Image on the KVNs that are not compatible with the KVN Manager.</source>
        <translation>Auf KVNs, die nicht mit dem KVN Manager kompatibel sind, können Sie eine neue Softwareversion oder ein Modul-Image installieren.</translation>
    </message>
    <message>
        <source>Select KVN Software or Module</source>
        <translation>KVN-Software oder -Modul auswählen</translation>
    </message>
    <message>
        <source>Image selection</source>
        <translation>Image-Auswahl</translation>
    </message>
</context>
<context>
    <name>KVNXmlHandler</name>
    <message>
        <source>The file is not an KVN XML version 1.0 file.</source>
        <translation>Die Datei ist keine KVN-XML-Datei der Version 1.0.</translation>
    </message>
    <message>
        <source>Parse error at line %1, column %2:
%3</source>
        <translation>Syntaxfehler in Zeile %1, Spalte %2:
%3</translation>
    </message>
</context>
<context>
    <name>KVNXmlReader</name>
    <message>
        <source>The reply ended before the document was complete.</source>
        <translation>Die Antwort endete, bevor das Dokument vollständig war.</translation>
    </message>
    <message>
        <source>Out of memory while reading the reply.</source>
        <translation>Nicht genug Speicher beim Lesen der Antwort.</translation>
    </message>
    <message>
        <source>The reply is not well-formed XML.</source>
        <translation>Die Antwort ist kein wohlgeformtes XML.</translation>
    </message>
    <message>
        <source>Unexpected element %1 at the start of the document.</source>
        <translation>Unerwartetes Element %1 am Anfang des Dokuments.</translation>
    </message>
    <message>
        <source>The reply was refused.</source>
        <translation>Die Antwort wurde abgelehnt.</translation>
    </message>
    <message>
        <source>The reply holds bytes that its declared encoding cannot convert.</source>
        <translation>Die Antwort enthält Bytes, die ihre angegebene Kodierung nicht umwandeln kann.</translation>
    </message>
</context>
<context>
    <name>KvnUpdateWizard</name>
    <message>
        <source>KVN Update Wizard</source>
        <translation>KVN-Update-Assistent</translation>
    </message>
    <message>
        <source>Update Check</source>
        <translation>Update-Prüfung</translation>
    </message>
    <message>
        <source>&lt;html&gt;&amp;nbsp;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&amp;nbsp;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Updatable KVNs</source>
        <translation>Aktualisierbare KVNs</translation>
    </message>
    <message>
        <source>Select the KVNs you want to update with the latest software.</source>
        <translation>Wählen Sie die KVNs aus, die Sie mit der neuesten Software aktualisieren möchten.</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Latest Version</source>
        <translation>Neueste Version</translation>
    </message>
    <message>
        <source>Save Software Images</source>
        <translation>Software-Images speichern</translation>
    </message>
    <message>
        <source>Choose a location to store the update files.</source>
        <translation>Wählen Sie einen Ort zum Speichern der Update-Dateien.</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Verzeichnis</translation>
    </message>
    <message>
        <source>Download Software Images</source>
        <translation>Software-Images herunterladen</translation>
    </message>
    <message>
        <source>Please wait until all software images have been downloaded.</source>
        <translation>Bitte warten Sie, bis alle Software-Images heruntergeladen wurden.</translation>
    </message>
    <message>
        <source>KVN Update</source>
        <translation>KVN-Update</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
</context>
<context>
    <name>Log</name>
    <message>
        <source>DEBUG</source>
        <translation>DEBUG</translation>
    </message>
    <message>
        <source>Clear eventlog</source>
        <translation>Ereignisprotokoll leeren</translation>
    </message>
    <message>
        <source>Save eventlog</source>
        <translation>Ereignisprotokoll speichern</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existiert bereits.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Failed to open %1</source>
        <translation>%1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Eventlog saved as %1.</source>
        <translation>Ereignisprotokoll als %1 gespeichert.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
</context>
<context>
    <name>ManagerUpdateCheck</name>
    <message>
        <source>Checking for updates.</source>
        <translation>Es wird nach Updates gesucht.</translation>
    </message>
    <message>
        <source>Update failed.</source>
        <translation>Die Aktualisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The installer %1 is missing.</source>
        <translation>Das Installationsprogramm %1 fehlt.</translation>
    </message>
    <message>
        <source>The installer %1 could not be started.</source>
        <translation>Das Installationsprogramm %1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The installation was not started.</source>
        <translation>Die Installation wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>Install the package %1 now with the system&apos;s package tools?</source>
        <translation>Das Paket %1 jetzt mit der Paketverwaltung des Systems installieren?</translation>
    </message>
    <message>
        <source>The package tools could not be started: %1</source>
        <translation>Die Paketverwaltung konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>The package %1 was installed. Restart %2 to use the new version.</source>
        <translation>Das Paket %1 wurde installiert. Starten Sie %2 neu, um die neue Version zu verwenden.</translation>
    </message>
    <message>
        <source>The package tools stopped unexpectedly; %1 was not installed.</source>
        <translation>Die Paketverwaltung wurde unerwartet beendet; %1 wurde nicht installiert.</translation>
    </message>
    <message>
        <source>The package tools could not install %1 (exit status %2).</source>
        <translation>Die Paketverwaltung konnte %1 nicht installieren (Exit-Status %2).</translation>
    </message>
    <message>
        <source>The update was saved as %1. This installation of %2 comes from a Debian package and is updated through the system&apos;s package tools, so nothing was started.</source>
        <translation>Die Aktualisierung wurde als %1 gespeichert. Diese Installation von %2 stammt aus einem Debian-Paket und wird über die Paketverwaltung des Systems aktualisiert; daher wurde nichts gestartet.</translation>
    </message>
</context>
<context>
    <name>MultipartFileBody</name>
    <message>
        <source>An upload body can only be read</source>
        <translation>Ein Upload-Inhalt kann nur gelesen werden</translation>
    </message>
    <message>
        <source>%1 ended before its %2 bytes were sent</source>
        <translation>%1 endete, bevor seine %2 Bytes gesendet waren</translation>
    </message>
    <message>
        <source>%1 has changed since it was checked</source>
        <translation>%1 wurde seit der Prüfung geändert</translation>
    </message>
    <message>
        <source>%1 has changed while it was being sent</source>
        <translation>%1 wurde während des Sendens geändert</translation>
    </message>
</context>
<context>
    <name>OrraGui</name>
    <message>
        <source>Korvath KVN Manager</source>
        <translation>Korvath KVN Manager</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>Eigenschaft</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>&amp;Program</source>
        <translation>&amp;Programm</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;KVN</source>
        <translation>&amp;KVN</translation>
    </message>
    <message>
        <source>&amp;Action</source>
        <translation>&amp;Aktion</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Preferences</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Show eventlog</source>
        <translation>Ereignisprotokoll &amp;anzeigen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>&amp;Add KVN </source>
        <translation>KVN &amp;hinzufügen </translation>
    </message>
    <message>
        <source>&amp;Find KVNs</source>
        <translation>KVNs &amp;finden</translation>
    </message>
    <message>
        <source>Adjust &amp;columns</source>
        <translation>&amp;Spalten anpassen</translation>
    </message>
    <message>
        <source>Re&amp;move from list</source>
        <translation>Aus der Liste &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Enter HTTP password</source>
        <translation>HTTP-&amp;Passwort eingeben</translation>
    </message>
    <message>
        <source>&amp;Homepage</source>
        <translation>&amp;Webseite</translation>
    </message>
    <message>
        <source>&amp;Install software</source>
        <translation>Software &amp;installieren</translation>
    </message>
    <message>
        <source>&amp;Manage backup images</source>
        <translation>Backup-Images &amp;verwalten</translation>
    </message>
    <message>
        <source>Install &amp;queues and drivers</source>
        <translation>&amp;Warteschlangen und Treiber installieren</translation>
    </message>
    <message>
        <source>&amp;Duplicate queues and drivers</source>
        <translation>Warteschlangen und Treiber &amp;duplizieren</translation>
    </message>
    <message>
        <source>&amp;Check for software updates</source>
        <translation>Nach Software-&amp;Updates suchen</translation>
    </message>
    <message>
        <source>&amp;Reboot</source>
        <translation>&amp;Neu starten</translation>
    </message>
    <message>
        <source>&amp;Online Help</source>
        <translation>&amp;Online-Hilfe</translation>
    </message>
    <message>
        <source>&amp;Check for updates</source>
        <translation>Nach &amp;Updates suchen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>Autorefresh</source>
        <translation>Automatisch aktualisieren</translation>
    </message>
    <message>
        <source>Edit columns</source>
        <translation>Spalten bearbeiten</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Start backup process</source>
        <translation>Sicherung starten</translation>
    </message>
    <message>
        <source>Korvath KVN Manager started</source>
        <translation>Korvath KVN Manager gestartet</translation>
    </message>
    <message>
        <source>Initialization</source>
        <translation>Initialisierung</translation>
    </message>
    <message>
        <source>Please select a directory to hold the local database and downloaded driver files.</source>
        <translation>Bitte wählen Sie ein Verzeichnis für die lokale Datenbank und die heruntergeladenen Treiberdateien aus.</translation>
    </message>
    <message>
        <source>Select database directory</source>
        <translation>Datenbankverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Cannot continue.</source>
        <translation>Es kann nicht fortgefahren werden.</translation>
    </message>
    <message>
        <source>Database Initialization</source>
        <translation>Datenbankinitialisierung</translation>
    </message>
    <message>
        <source>Failed to initialize database: %1</source>
        <translation>Die Datenbank konnte nicht initialisiert werden: %1</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; %2&lt;br&gt;&lt;br&gt;Finds and manages Korvath KVN print servers.&lt;br&gt;&lt;br&gt;Copyright 2026 Korvath.</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; %2&lt;br&gt;&lt;br&gt;Findet und verwaltet Korvath-KVN-Druckserver.&lt;br&gt;&lt;br&gt;Copyright 2026 Korvath.</translation>
    </message>
    <message>
        <source>Starting Browser</source>
        <translation>Browser wird gestartet</translation>
    </message>
    <message>
        <source>Online Help</source>
        <translation>Online-Hilfe</translation>
    </message>
    <message>
        <source>No web browser started to show the help page %1.</source>
        <translation>Es wurde kein Webbrowser gestartet, um die Hilfeseite %1 anzuzeigen.</translation>
    </message>
    <message>
        <source>Open Homepage</source>
        <translation>Webseite öffnen</translation>
    </message>
    <message>
        <source>Failed to open default webbrowser</source>
        <translation>Der Standard-Webbrowser konnte nicht geöffnet werden</translation>
    </message>
    <message numerus="yes">
        <source>%n devices are already in the list</source>
        <translation>
            <numerusform>%n Gerät ist bereits in der Liste</numerusform>
            <numerusform>%n Geräte sind bereits in der Liste</numerusform>
        </translation>
    </message>
    <message>
        <source>Install queues and drivers</source>
        <translation>Warteschlangen und Treiber installieren</translation>
    </message>
    <message>
        <source>Failed to load information from database!</source>
        <translation>Die Informationen konnten nicht aus der Datenbank geladen werden!</translation>
    </message>
    <message>
        <source>First you need to duplicate queues and driver from an KVN into the local database.</source>
        <translation>Zuerst müssen Sie Warteschlangen und Treiber von einem KVN in die lokale Datenbank duplizieren.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Install software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>Filter the list: words, or column:text (Ctrl+F)</source>
        <translation>Liste filtern: Wörter oder Spalte:Text (Strg+F)</translation>
    </message>
    <message>
        <source>E&amp;xport list...</source>
        <translation>Liste e&amp;xportieren...</translation>
    </message>
    <message>
        <source>Write the devices and columns shown to a CSV or JSON file</source>
        <translation>Die angezeigten Geräte und Spalten in eine CSV- oder JSON-Datei schreiben</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>&amp;Filter the list</source>
        <translation>Liste &amp;filtern</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>%1 von %2 angezeigt</translation>
    </message>
    <message>
        <source>Export device list</source>
        <translation>Geräteliste exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;JSON files (*.json)</source>
        <translation>CSV-Dateien (*.csv);;JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>The device list could not be written: %1</source>
        <translation>Die Geräteliste konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Device list written to %1</source>
        <translation>Geräteliste nach %1 geschrieben</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Install in stages</source>
        <translation>In Stufen installieren</translation>
    </message>
    <message>
        <source>Staged installations are kept in the records beside the local database, which cannot be opened: %1</source>
        <translation>Gestufte Installationen werden in den Aufzeichnungen neben der lokalen Datenbank geführt, die sich nicht öffnen lassen: %1</translation>
    </message>
    <message>
        <source>Staged installation</source>
        <translation>Gestufte Installation</translation>
    </message>
    <message numerus="yes">
        <source>%1: %2 on %n device(s), %3</source>
        <translation>
            <numerusform>%1: %2 auf %n Gerät, %3</numerusform>
            <numerusform>%1: %2 auf %n Geräten, %3</numerusform>
        </translation>
    </message>
    <message>
        <source>Staged installations</source>
        <translation>Gestufte Installationen</translation>
    </message>
    <message>
        <source>These staged installations have not finished:
%1

Resume them now?</source>
        <translation>Diese gestuften Installationen sind nicht abgeschlossen:
%1

Jetzt fortsetzen?</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message>
        <source>&amp;Later</source>
        <translation>&amp;Später</translation>
    </message>
</context>
<context>
    <name>PackageDialog</name>
    <message>
        <source>Duplicate Queues and Drivers</source>
        <translation>Warteschlangen und Treiber duplizieren</translation>
    </message>
    <message>
        <source>You can store queues and drivers from this KVN7 into a local database.</source>
        <translation>Sie können Warteschlangen und Treiber dieses KVN7 in einer lokalen Datenbank speichern.</translation>
    </message>
    <message>
        <source>Select Queues and Drivers</source>
        <translation>Warteschlangen und Treiber auswählen</translation>
    </message>
    <message>
        <source>Drivers</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Environment</source>
        <translation>Umgebung</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Queues</source>
        <translation>Warteschlangen</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Install Queues and Drivers</source>
        <translation>Warteschlangen und Treiber installieren</translation>
    </message>
    <message>
        <source>%1 Duplicate Queues and Drivers</source>
        <translation>%1 Warteschlangen und Treiber duplizieren</translation>
    </message>
    <message>
        <source>You can duplicate the selected queues and drivers from this KVN&lt;br /&gt; %1 into the local database.</source>
        <translation>Sie können die ausgewählten Warteschlangen und Treiber dieses KVN&lt;br /&gt; %1 in die lokale Datenbank duplizieren.</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Select assigned drivers a&amp;utomatically</source>
        <translation>Zugeordnete Treiber a&amp;utomatisch auswählen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Add KVN</source>
        <translation>KVN hinzufügen</translation>
    </message>
    <message>
        <source>Host name or IP address</source>
        <translation>Hostname oder IP-Adresse</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Enter HTTP Password</source>
        <translation>HTTP-Passwort eingeben</translation>
    </message>
    <message>
        <source>KVN</source>
        <translation>KVN</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>%1 refused the password. Enter the password of its user &quot;admin&quot; again.</source>
        <translation>%1 hat das Passwort abgelehnt. Geben Sie das Passwort seines Benutzers „admin“ erneut ein.</translation>
    </message>
    <message>
        <source>%1 asks for the password of its user &quot;admin&quot;.</source>
        <translation>%1 fragt nach dem Passwort seines Benutzers „admin“.</translation>
    </message>
    <message>
        <source>Leave the field empty for a KVN without a password.</source>
        <translation>Lassen Sie das Feld für ein KVN ohne Passwort leer.</translation>
    </message>
    <message>
        <source>Authentication required for host %1</source>
        <translation>Für den Host %1 ist eine Authentifizierung erforderlich</translation>
    </message>
</context>
<context>
    <name>PasswordSource</name>
    <message>
        <source>cannot read the password file %1: %2</source>
        <translation>die Passwortdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the password file %1 may be read by others; allow only its owner (chmod 600 %1)</source>
        <translation>die Passwortdatei %1 kann von anderen gelesen werden; nur ihr Besitzer darf Zugriff haben (chmod 600 %1)</translation>
    </message>
    <message>
        <source>%1, line %2: not a host name or address</source>
        <translation>%1, Zeile %2: kein Hostname und keine Adresse</translation>
    </message>
    <message>
        <source>the password file %1 is neither a regular file nor a pipe</source>
        <translation>die Passwortdatei %1 ist weder eine gewöhnliche Datei noch eine Pipe</translation>
    </message>
    <message>
        <source>the password pipe %1 belongs to another user</source>
        <translation>die Passwort-Pipe %1 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>the password file %1 is too large</source>
        <translation>die Passwortdatei %1 ist zu groß</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
</context>
<context>
    <name>PrRebootDialog</name>
    <message>
        <source>Reboot</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
</context>
<context>
    <name>QaDDialog</name>
    <message>
        <source>Install Queues and Drivers</source>
        <translation>Warteschlangen und Treiber installieren</translation>
    </message>
    <message>
        <source>You can install queues and drivers from the local database on several KVNs at once.</source>
        <translation>Sie können Warteschlangen und Treiber aus der lokalen Datenbank auf mehreren KVNs gleichzeitig installieren.</translation>
    </message>
    <message>
        <source>Selected KVN(s)</source>
        <translation>Ausgewählte KVNs</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Selected Queues and Drivers</source>
        <translation>Ausgewählte Warteschlangen und Treiber</translation>
    </message>
    <message>
        <source>Drivers</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Environment</source>
        <translation>Umgebung</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Queues</source>
        <translation>Warteschlangen</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Select queues and drivers from local database</source>
        <translation>Warteschlangen und Treiber aus der lokalen Datenbank auswählen</translation>
    </message>
    <message>
        <source>&amp;Select</source>
        <translation>&amp;Auswählen</translation>
    </message>
    <message>
        <source>&amp;Install</source>
        <translation>&amp;Installieren</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
</context>
<context>
    <name>QueueExport</name>
    <message>
        <source>Failed to transmit the KVN configuration file to the selected device(s)!</source>
        <translation>Die KVN-Konfigurationsdatei konnte nicht an die ausgewählten Geräte übertragen werden!</translation>
    </message>
    <message>
        <source>The KVN configuration file has been transmitted to %1 of %2 selected devices.</source>
        <translation>Die KVN-Konfigurationsdatei wurde an %1 von %2 ausgewählten Geräten übertragen.</translation>
    </message>
    <message>
        <source>The KVN configuration file has been successfully transmitted to all selected devices.</source>
        <translation>Die KVN-Konfigurationsdatei wurde an alle ausgewählten Geräte übertragen.</translation>
    </message>
</context>
<context>
    <name>QueueImageFile</name>
    <message>
        <source>internal error</source>
        <translation>interner Fehler</translation>
    </message>
    <message>
        <source>failed to create configuration file for KVN(s)</source>
        <translation>die Konfigurationsdatei für die KVNs konnte nicht erstellt werden</translation>
    </message>
</context>
<context>
    <name>QueueImport</name>
    <message>
        <source>queue %1</source>
        <translation>Warteschlange %1</translation>
    </message>
    <message>
        <source>driver %1</source>
        <translation>Treiber %1</translation>
    </message>
    <message>
        <source>driver file %1</source>
        <translation>Treiberdatei %1</translation>
    </message>
    <message>
        <source>Driver files loaded from KVN. %1 errors in %2 files!</source>
        <translation>Treiberdateien vom KVN geladen. %1 Fehler in %2 Dateien!</translation>
    </message>
    <message>
        <source>All %1 driver files successfully loaded from the KVN.</source>
        <translation>Alle %1 Treiberdateien wurden vom KVN geladen.</translation>
    </message>
    <message>
        <source>Error loading file: %1</source>
        <translation>Fehler beim Laden der Datei: %1</translation>
    </message>
    <message>
        <source>internal error</source>
        <translation>interner Fehler</translation>
    </message>
    <message>
        <source>Error loading queues</source>
        <translation>Fehler beim Laden der Warteschlangen</translation>
    </message>
    <message>
        <source>Error loading drivers</source>
        <translation>Fehler beim Laden der Treiber</translation>
    </message>
    <message>
        <source>Error loading driver file %1</source>
        <translation>Fehler beim Laden der Treiberdatei %1</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>Store %1 printers in database</source>
        <translation>%1 Drucker in der Datenbank speichern</translation>
    </message>
    <message>
        <source>WARNING: file %1 not found.</source>
        <translation>WARNUNG: Datei %1 nicht gefunden.</translation>
    </message>
    <message>
        <source>Store %1 drivers in database</source>
        <translation>%1 Treiber in der Datenbank speichern</translation>
    </message>
    <message>
        <source>WARNING: file %1 rejected: %2</source>
        <translation>WARNUNG: Datei %1 abgelehnt: %2</translation>
    </message>
    <message>
        <source>Not copied: %1</source>
        <translation>Nicht kopiert: %1</translation>
    </message>
</context>
<context>
    <name>RangeDlg</name>
    <message>
        <source>Search via IP range</source>
        <translation>Suche über IP-Bereich</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an address.</source>
        <translation>„%1“ ist keine Adresse.</translation>
    </message>
    <message>
        <source>The first address is higher than the last.</source>
        <translation>Die erste Adresse ist höher als die letzte.</translation>
    </message>
    <message>
        <source>The first address is the same as the last.</source>
        <translation>Die erste Adresse ist gleich der letzten.</translation>
    </message>
    <message>
        <source>The range %1 - %2 is not valid.</source>
        <translation>Der Bereich %1 - %2 ist ungültig.</translation>
    </message>
</context>
<context>
    <name>RebootAction</name>
    <message>
        <source>Failed to send reboot request to the selected devices</source>
        <translation>Die Neustartanforderung konnte nicht an die ausgewählten Geräte gesendet werden</translation>
    </message>
    <message>
        <source>Sent reboot request to %1 devices with %2 errors</source>
        <translation>Neustartanforderung an %1 Geräte gesendet, %2 Fehler</translation>
    </message>
    <message>
        <source>All devices have received the reboot request.</source>
        <translation>Alle Geräte haben die Neustartanforderung erhalten.</translation>
    </message>
</context>
<context>
    <name>RebootDialog</name>
    <message>
        <source>Reboot KVNs</source>
        <translation>KVNs neu starten</translation>
    </message>
    <message>
        <source>KVN %v of %m</source>
        <translation>KVN %v von %m</translation>
    </message>
    <message>
        <source>Reboot KVN</source>
        <translation>KVN neu starten</translation>
    </message>
    <message>
        <source>Failed to send reboot request to %1: %2</source>
        <translation>Die Neustartanforderung konnte nicht an %1 gesendet werden: %2</translation>
    </message>
    <message>
        <source>Failed to send reboot request to %1.</source>
        <translation>Die Neustartanforderung konnte nicht an %1 gesendet werden.</translation>
    </message>
    <message>
        <source>Successfully sent reboot request to %1</source>
        <translation>Die Neustartanforderung wurde an %1 gesendet</translation>
    </message>
</context>
<context>
    <name>RebootStartDialog</name>
    <message>
        <source>Reboot</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>You are about to send reboot requests to the following KVN(s).</source>
        <translation>Sie sind dabei, Neustartanforderungen an die folgenden KVNs zu senden.</translation>
    </message>
    <message>
        <source>Selected KVN(s)</source>
        <translation>Ausgewählte KVNs</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
</context>
<context>
    <name>RecordsDatabase</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The database statement failed</source>
        <translation>Die Datenbankanweisung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to create directory %1</source>
        <translation>Das Verzeichnis %1 konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Failed to open the database %1</source>
        <translation>Die Datenbank %1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The database %1 cannot keep a write-ahead log</source>
        <translation>Die Datenbank %1 kann kein Write-Ahead-Log führen</translation>
    </message>
    <message>
        <source>The database&apos;s version cannot be read</source>
        <translation>Die Version der Datenbank kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The database was written by a newer version of the program (layout %1; this version knows up to %2)</source>
        <translation>Die Datenbank wurde von einer neueren Version des Programms geschrieben (Aufbau %1; diese Version kennt bis %2)</translation>
    </message>
    <message>
        <source>The database is not open</source>
        <translation>Die Datenbank ist nicht geöffnet</translation>
    </message>
</context>
<context>
    <name>RolloutDevice</name>
    <message>
        <source>pending</source>
        <translation>ausstehend</translation>
    </message>
    <message>
        <source>sending</source>
        <translation>wird gesendet</translation>
    </message>
    <message>
        <source>waiting for the version</source>
        <translation>wartet auf die Version</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installiert</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>gescheitert</translation>
    </message>
</context>
<context>
    <name>RolloutPlanDialog</name>
    <message>
        <source>Install in Stages</source>
        <translation>In Stufen installieren</translation>
    </message>
    <message>
        <source>&amp;Canaries (installed first, one stage):</source>
        <translation>&amp;Vorreiter (zuerst installiert, eine Stufe):</translation>
    </message>
    <message>
        <source>&amp;Batch size of the later stages:</source>
        <translation>&amp;Gruppengröße der späteren Stufen:</translation>
    </message>
    <message>
        <source>&amp;Failure budget after the canaries:</source>
        <translation>&amp;Erlaubte Fehlschläge nach den Vorreitern:</translation>
    </message>
    <message>
        <source>Between stages</source>
        <translation>Zwischen den Stufen</translation>
    </message>
    <message>
        <source>&amp;Pause for</source>
        <translation>&amp;Pause von</translation>
    </message>
    <message>
        <source>&amp;Wait for my go-ahead</source>
        <translation>Auf meine Frei&amp;gabe warten</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>% of the devices</source>
        <translation>% der Geräte</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message numerus="yes">
        <source>%1 on %n device(s) in %2 stage(s)</source>
        <translation>
            <numerusform>%1 auf %n Gerät in %2 Stufe(n)</numerusform>
            <numerusform>%1 auf %n Geräten in %2 Stufe(n)</numerusform>
        </translation>
    </message>
    <message>
        <source>Install in stages</source>
        <translation>In Stufen installieren</translation>
    </message>
    <message>
        <source>The staged installation cannot be set up: %1</source>
        <translation>Die gestufte Installation kann nicht angelegt werden: %1</translation>
    </message>
</context>
<context>
    <name>RolloutRecord</name>
    <message>
        <source>running</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>pausiert</translation>
    </message>
    <message>
        <source>waiting for the go-ahead</source>
        <translation>wartet auf Freigabe</translation>
    </message>
    <message>
        <source>halted</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>finished</source>
        <translation>beendet</translation>
    </message>
</context>
<context>
    <name>RolloutRunner</name>
    <message>
        <source>The image %1 cannot be read: %2</source>
        <translation>Das Image %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>A staged installation needs at least one device</source>
        <translation>Eine gestufte Installation braucht mindestens ein Gerät</translation>
    </message>
    <message>
        <source>The image %1 cannot be installed: %2</source>
        <translation>Das Image %1 kann nicht installiert werden: %2</translation>
    </message>
    <message>
        <source>The image %1 is a %2 image: only software and firmware images name the version a device reports, which a staged installation checks</source>
        <translation>Das Image %1 ist ein %2-Image: nur Software- und Firmware-Images nennen die Version, die ein Gerät meldet und die eine gestufte Installation prüft</translation>
    </message>
    <message>
        <source>The staged installation %1 is being run by another process (%2 on %3)</source>
        <translation>Die gestufte Installation %1 wird von einem anderen Prozess ausgeführt (%2 auf %3)</translation>
    </message>
    <message>
        <source>The staged installation %1 cannot be locked (%2)</source>
        <translation>Die gestufte Installation %1 kann nicht gesperrt werden (%2)</translation>
    </message>
    <message>
        <source>The staged installation %1 is %2: there is nothing to resume</source>
        <translation>Die gestufte Installation %1 ist %2: es gibt nichts fortzusetzen</translation>
    </message>
    <message>
        <source>The staged installation %1 cannot go on: %2</source>
        <translation>Die gestufte Installation %1 kann nicht weitergehen: %2</translation>
    </message>
    <message>
        <source>The image %1 has changed since the staged installation %2 began (its SHA-256 was %3, it is %4 now): it is not resumed</source>
        <translation>Das Image %1 hat sich geändert, seit die gestufte Installation %2 begann (sein SHA-256 war %3, jetzt ist er %4): sie wird nicht fortgesetzt</translation>
    </message>
    <message>
        <source>%1 installed, %2 skipped, %3 failed</source>
        <translation>%1 installiert, %2 übersprungen, %3 gescheitert</translation>
    </message>
    <message>
        <source>The state could not be recorded: %1</source>
        <translation>Der Zustand konnte nicht festgehalten werden: %1</translation>
    </message>
    <message>
        <source>Reports %1 after an earlier attempt</source>
        <translation>Meldet %1 nach einem früheren Versuch</translation>
    </message>
    <message>
        <source>Already runs %1</source>
        <translation>Läuft bereits mit %1</translation>
    </message>
    <message>
        <source>The canary %1 failed: %2</source>
        <translation>Der Vorreiter %1 ist gescheitert: %2</translation>
    </message>
    <message>
        <source>Cut off by the abort</source>
        <translation>Durch den Abbruch unterbrochen</translation>
    </message>
    <message>
        <source>Aborted before the device reported the image&apos;s version</source>
        <translation>Abgebrochen, bevor das Gerät die Version des Images meldete</translation>
    </message>
    <message>
        <source>Aborted</source>
        <translation>Abgebrochen</translation>
    </message>
    <message numerus="yes">
        <source>%n device(s) failed, more than the failure budget of %1 allows (%2)</source>
        <translation>
            <numerusform>%n Gerät ist gescheitert, mehr als das Fehlerbudget von %1 erlaubt (%2)</numerusform>
            <numerusform>%n Geräte sind gescheitert, mehr als das Fehlerbudget von %1 erlaubt (%2)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RolloutStore</name>
    <message>
        <source>The installation cannot be recorded</source>
        <translation>Die Installation kann nicht festgehalten werden</translation>
    </message>
    <message>
        <source>The installation cannot be read</source>
        <translation>Die Installation kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>There is no staged installation %1</source>
        <translation>Es gibt keine gestufte Installation %1</translation>
    </message>
    <message>
        <source>The installations cannot be read</source>
        <translation>Die Installationen können nicht gelesen werden</translation>
    </message>
    <message>
        <source>The state of %1 cannot be recorded</source>
        <translation>Der Zustand von %1 kann nicht festgehalten werden</translation>
    </message>
</context>
<context>
    <name>RolloutWindow</name>
    <message>
        <source>Staged Installation</source>
        <translation>Gestufte Installation</translation>
    </message>
    <message>
        <source>Image:</source>
        <translation>Image:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Stage / Device</source>
        <translation>Stufe / Gerät</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Transfer</source>
        <translation>Übertragung</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Staged Installation %1</source>
        <translation>Gestufte Installation %1</translation>
    </message>
    <message>
        <source>%1, version %2</source>
        <translation>%1, Version %2</translation>
    </message>
    <message>
        <source>Stage %1 (canaries)</source>
        <translation>Stufe %1 (Vorreiter)</translation>
    </message>
    <message>
        <source>Stage %1</source>
        <translation>Stufe %1</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>%1 von %2 erledigt</translation>
    </message>
    <message>
        <source>waiting for the go-ahead for stage %1</source>
        <translation>wartet auf Freigabe für Stufe %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 elapsed</source>
        <translation>%1 vergangen</translation>
    </message>
    <message>
        <source>%1, about %2 left</source>
        <translation>%1, noch etwa %2</translation>
    </message>
    <message>
        <source>&amp;Continue with stage %1</source>
        <translation>Mit Stufe %1 &amp;weitermachen</translation>
    </message>
    <message>
        <source>Abort staged installation</source>
        <translation>Gestufte Installation abbrechen</translation>
    </message>
    <message>
        <source>Abort the staged installation %1? Devices at work are cut off, and it cannot be resumed.</source>
        <translation>Die gestufte Installation %1 abbrechen? Laufende Geräte werden unterbrochen, und sie kann nicht fortgesetzt werden.</translation>
    </message>
    <message>
        <source>Staged installation</source>
        <translation>Gestufte Installation</translation>
    </message>
    <message>
        <source>The staged installation %1 is still running. Stop it? It can be resumed later.</source>
        <translation>Die gestufte Installation %1 läuft noch. Anhalten? Sie kann später fortgesetzt werden.</translation>
    </message>
</context>
<context>
    <name>SoftwareImage</name>
    <message>
        <source>Software image</source>
        <translation>Software-Image</translation>
    </message>
    <message>
        <source>Firmware image</source>
        <translation>Firmware-Image</translation>
    </message>
    <message>
        <source>Patch</source>
        <translation>Patch</translation>
    </message>
    <message>
        <source>Module image</source>
        <translation>Modul-Image</translation>
    </message>
    <message>
        <source>Backup image</source>
        <translation>Backup-Image</translation>
    </message>
    <message>
        <source>3rd party image</source>
        <translation>Fremd-Image</translation>
    </message>
    <message>
        <source>Bootstrap image</source>
        <translation>Bootstrap-Image</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>die Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it is too short (%1 bytes; an image has at least %2)</source>
        <translation>sie ist zu kurz (%1 Bytes; ein Image hat mindestens %2)</translation>
    </message>
    <message>
        <source>it does not begin with the header of a KVN image</source>
        <translation>sie beginnt nicht mit dem Kopf eines KVN-Images</translation>
    </message>
    <message>
        <source>its header announces %1 bytes, the file has %2</source>
        <translation>ihr Kopf gibt %1 Bytes an, die Datei hat %2</translation>
    </message>
    <message>
        <source>its header names no known kind of image</source>
        <translation>ihr Kopf nennt keine bekannte Image-Art</translation>
    </message>
    <message>
        <source>its header cannot be read</source>
        <translation>ihr Kopf kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation>die Datei kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>StandardOutput</name>
    <message>
        <source>cannot write standard output: %1</source>
        <translation>Standardausgabe kann nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>TreeFilter</name>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
</context>
<context>
    <name>UpdateCheckDlg</name>
    <message>
        <source>Versions</source>
        <translation>Versionen</translation>
    </message>
    <message>
        <source>Installed version:</source>
        <translation>Installierte Version:</translation>
    </message>
    <message>
        <source>Latest version:</source>
        <translation>Neueste Version:</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Install Software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>You can install an KVN Software Image (software, firmware, patch or backup image) on several KVNs at once.</source>
        <translation>Sie können ein KVN-Software-Image (Software-, Firmware-, Patch- oder Backup-Image) auf mehreren KVNs gleichzeitig installieren.</translation>
    </message>
    <message>
        <source>Selected KVN(s)</source>
        <translation>Ausgewählte KVNs</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>SW Version</source>
        <translation>SW-Version</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>FW-Version</translation>
    </message>
    <message>
        <source>Choose KVN Software Image</source>
        <translation>KVN-Software-Image auswählen</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Installing &quot;%1&quot; ...</source>
        <translation>„%1“ wird installiert ...</translation>
    </message>
    <message>
        <source>Install software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>The image %1 has changed since it was chosen</source>
        <translation>Das Image %1 wurde seit der Auswahl geändert</translation>
    </message>
    <message>
        <source>Installs the image on a few devices first, then on the others in batches, and halts when too many fail</source>
        <translation>Installiert das Image zuerst auf wenigen Geräten, dann in Gruppen auf den übrigen, und hält an, wenn zu viele scheitern</translation>
    </message>
    <message>
        <source>Install in &amp;stages…</source>
        <translation>In &amp;Stufen installieren…</translation>
    </message>
</context>
<context>
    <name>UpdateOldDialog</name>
    <message>
        <source>Cannot open the image %1: %2</source>
        <translation>Das Image %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Install software</source>
        <translation>Software installieren</translation>
    </message>
    <message>
        <source>Applying image %1</source>
        <translation>Image %1 wird angewendet</translation>
    </message>
    <message>
        <source>Installing &quot;%1&quot; ...</source>
        <translation>„%1“ wird installiert ...</translation>
    </message>
</context>
<context>
    <name>UpdateSite</name>
    <message>
        <source>the setting %1</source>
        <translation>der Einstellung %1</translation>
    </message>
    <message>
        <source>The update server &quot;%1&quot; of %2 is not usable: give a host name or address, optionally with &quot;:PORT&quot;, without &quot;http://&quot;, path or user name. Nothing was sent.</source>
        <translation>Der Update-Server &quot;%1&quot; aus %2 ist nicht verwendbar: geben Sie einen Hostnamen oder eine Adresse an, wahlweise mit &quot;:PORT&quot;, ohne &quot;http://&quot;, Pfad oder Benutzernamen. Es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>WindowRecords</name>
    <message>
        <source>The history of actions is not recorded: %1</source>
        <translation>Der Verlauf der Aktionen wird nicht aufgezeichnet: %1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>kvnmanager [/d debug_level] [/l]
/d debug_level : 0 - 5
/l             : show debug output in log window
</source>
        <translation>kvnmanager [/d debug_level] [/l]
/d debug_level : 0 - 5
/l             : Debug-Ausgabe im Protokollfenster anzeigen
</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Aufruf</translation>
    </message>
    <message>
        <source>Usage: kvnmanager [/d debug_level] [/l]
Finds and manages Korvath KVN print servers.

/d debug_level : 0 - 5
/l             : show debug output in log window
/h, /?         : show the usage in a window
--help         : print this help and exit
--version      : print the version and exit

Switches may also begin with &quot;-&quot; (-d 3).
</source>
        <translation>Aufruf: kvnmanager [/d debug_level] [/l]
Findet und verwaltet Korvath-KVN-Druckserver.

/d debug_level : 0 - 5
/l             : Debug-Ausgabe im Protokollfenster anzeigen
/h, /?         : den Aufruf in einem Fenster zeigen
--help         : diese Hilfe ausgeben und beenden
--version      : die Version ausgeben und beenden

Schalter können auch mit „-“ beginnen (-d 3).
</translation>
    </message>
</context>
</TS>
