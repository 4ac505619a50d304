<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="fr_FR">
<context>
    <name>TessalineProcessor</name>
    <message>
        <source>Initialisation</source>
        <translation>Initialisation</translation>
    </message>
    <message>
        <source>Detection des appareils</source>
        <translation>Detecting devices</translation>
    </message>
    <message>
        <source>Traitement en cours</source>
        <translation>Processing in progress</translation>
    </message>
    <message>
        <source>Terminé</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>Fin de communication</source>
        <translation>Communication completed</translation>
    </message>
    <message>
        <source>Liste des appareils</source>
        <translation>Listing devices</translation>
    </message>
    <message>
        <source>Liste des tournée(s)</source>
        <translation>Listing rounds</translation>
    </message>
    <message>
        <source>Identification de Sorbenne</source>
        <translation>Sorbenne identification</translation>
    </message>
    <message>
        <source>Chargement des tournées</source>
        <translation>Loading rounds</translation>
    </message>
    <message>
        <source>Chargement de la tournée</source>
        <translation>Loading the round</translation>
    </message>
    <message>
        <source>Suppression des tournées</source>
        <translation>Deleting rounds</translation>
    </message>
    <message>
        <source>Suppression de la tournée</source>
        <translation>Deleteing the round</translation>
    </message>
    <message>
        <source>Déchargement des tournées</source>
        <translation>Unloading rounds</translation>
    </message>
    <message>
        <source>Déchargement de la tournée</source>
        <translation>Unloading the round</translation>
    </message>
    <message>
        <source>Unable to write the version file.</source>
        <translation>Unable to write the version file.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
</context>
<context>
    <name>GraphicWidget</name>
    <message>
        <source>Problème de connexion</source>
        <translation>Connexion problem</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant la communication avec le(s) appareil(s)</source>
        <translation>There was a problem communicating with the device (s)</translation>
    </message>
</context>
<context>
    <name>ToolsWindow</name>
    <message>
        <source>Tessaline - Outils</source>
        <translation>Tessaline - Tools</translation>
    </message>
</context>
<context>
    <name>DiagWindow</name>
    <message>
        <source>Tessaline - Diagnostic</source>
        <translation>Tessaline - Diagnosis</translation>
    </message>
</context>
<context>
    <name>AboutWindow</name>
    <message>
        <source>A Propos</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>CloseDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>Communication error</source>
        <translation>Communication error</translation>
    </message>
    <message>
        <source>Unable to forward adb device.</source>
        <translation>Unable to forward adb device.</translation>
    </message>
    <message>
        <source>Unexpected connected device.</source>
        <translation>Wrong device.</translation>
    </message>
    <message>
        <source>Unknow device.</source>
        <translation>Unknow device.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
</context>
<context>
    <name>ListDeviceLogic</name>
    <message>
        <source>No device(s) connected.</source>
        <translation>No device(s) connected.</translation>
    </message>
    <message>
        <source>Unable to open list file.</source>
        <translation>Unable to open list file.</translation>
    </message>
</context>
<context>
    <name>ListRoundLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>open round list fail.</source>
        <translation>Unable to built round list.</translation>
    </message>
    <message>
        <source>List database from device fail.</source>
        <translation>Read database from device fail.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
</context>
<context>
    <name>ProcessCommandsWithDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>Download database from device fail.</source>
        <translation>Download database from device fail.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
    <message>
        <source>Upload database to device fail.</source>
        <translation>Upload database to device fail.</translation>
    </message>
    <message>
        <source>Unable to save the device database on this computer.</source>
        <translation>Unable to save the device database on this computer.</translation>
    </message>
    <message>
        <source>Device database version %1 is newer than version %2, the newest this program knows.</source>
        <translation>Device database version %1 is newer than version %2, the newest this program knows.</translation>
    </message>
    <message>
        <source>Not a regular file: [%1]</source>
        <translation>Not a regular file: [%1]</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Loading marks</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Loading messages</translation>
    </message>
    <message>
        <source>Dechargement des paramètres</source>
        <translation>Unloading parameters</translation>
    </message>
    <message>
        <source>Chargement des paramètres</source>
        <translation>Loading parameters</translation>
    </message>
    <message>
        <source>Invalid file name: [%1]</source>
        <translation>Invalid file name: [%1]</translation>
    </message>
</context>
<context>
    <name>DiagnosticController</name>
    <message>
        <source>Appareil connecté</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>Driver adb</source>
        <translation>ADB driver</translation>
    </message>
    <message>
        <source>Outil ADB</source>
        <translation>ADB tool</translation>
    </message>
    <message>
        <source>Autorisations de l'appareil</source>
        <translation>Device permissions</translation>
    </message>
    <message>
        <source>Test communication</source>
        <translation>Communication test</translation>
    </message>
    <message>
        <source>Aucun problème détecté</source>
        <translation>No problem detected</translation>
    </message>
    <message>
        <source>Votre appareil est opérationnel</source>
        <translation>You device is ready</translation>
    </message>
    <message>
        <source>Numéro de série invalide</source>
        <translation>Invalid serial number</translation>
    </message>
    <message>
        <source>Le numéro de série ne peut contenir que des lettres, des chiffres et les caractères « . », « _ », « : » et « - ».
Corrigez-le et relancez le diagnostic.</source>
        <translation>The serial number may only hold letters, digits and the characters ".", "_", ":" and "-".
Correct it and restart the diagnosis.</translation>
    </message>
    <message>
        <source>Appareil non connecté</source>
        <translation>Device not connected</translation>
    </message>
    <message>
        <source>L'appareil n'a pas pu être trouvé.
Vérfiez qu'il soit correctement branché et relancez le diagnostic.</source>
        <translation>The device could not be found.
Make sure that it is correctly connected and restart the diagnosis.</translation>
    </message>
    <message>
        <source>Problème driver ADB</source>
        <translation>ADB driver problem</translation>
    </message>
    <message>
        <source>L'interface ADB a été trouvée pour l'appareil mais vous n'avez pas le droit de l'utiliser.
Installez la règle udev des appareils Android (paquet Debian android-sdk-platform-tools-common) et vérifiez que vous êtes membre du groupe plugdev, puis débranchez et rebranchez l'appareil.</source>
        <translation>The ADB interface was found for the device but you are not allowed to use it.
Install the udev rule for Android devices (Debian package android-sdk-platform-tools-common) and check that you are a member of the plugdev group, then unplug the device and plug it in again.</translation>
    </message>
    <message>
        <source>Le driver ADB Interface n'a pas été trouvé pour l'appareil.
Veuillez l'installer pour corriger le problème.
Vérifiez aussi dans les paramètres de l'appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</source>
        <translation>The ADB Interface driver was not found for the device.
Please install it to correct the problem.
Also check in the device settings: Developer Options&gt; On and Developer Options&gt; USB Debugging&gt; On</translation>
    </message>
    <message>
        <source>Outil ADB manquant</source>
        <translation>ADB tool missing</translation>
    </message>
    <message>
        <source>L'outil ADB n'a pas été trouvé.
Vérifiez que le dossier contenant le programme Tessaline contient bien un dossier platform-tools ainsi qu'un fichier adb dans ce dossier.</source>
        <translation>The ADB tool was not found.
Verify that the folder containing the Tessaline program does contain a platform-tools folder and an adb file in this folder.</translation>
    </message>
    <message>
        <source>Autorisations manquantes</source>
        <translation>Permissions missing</translation>
    </message>
    <message>
        <source>Le portable n'a pas les autorisations nécessaires pour communiquer via ADB. </source>
        <translation>The device does not have the necessary permissions to communicate through ADB. </translation>
    </message>
    <message>
        <source>
Vérifiez que vous avez bien autorisé l'appareil à communiquer avec ADB.
Pour cela, déconnectez et reconnectez le portable.
Une popup devrait apparaitre avec écrit 'Autoriser le débogage USB' et selectionnez OK.</source>
        <translation>
Please, check you allowed to device to communicate with ADB.
For that, disconnect and reconnect the device.
A popup should appear with writing : &gt; Allow USB debugging &gt; and select OK.</translation>
    </message>
    <message>
        <source>
Vérifiez dans les paramètres de l'appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</source>
        <translation>
Please check device settings : Developer options &gt; On and Developer options &gt; USB debugging &gt; On</translation>
    </message>
    <message>
        <source>Problème communication</source>
        <translation>Communication problem</translation>
    </message>
    <message>
        <source>Un problème lors du test de communication est survenue.
Verifiez que Sorbenne est en communication sur l'appareil et relancer le diagnostic</source>
        <translation>A problem during the communication test has occurred.
Check that Sorbenne is in communication on the device and restart the diagnosis</translation>
    </message>
</context>
<context>
    <name>DebugBridgeCheck</name>
    <message>
        <source>Outil ADB refusé</source>
        <translation>ADB tool refused</translation>
    </message>
    <message>
        <source>L'outil ADB n'a pas été démarré : %1</source>
        <translation>The ADB tool was not started: %1</translation>
    </message>
</context>
<context>
    <name>DiagWidget</name>
    <message>
        <source>Appareil connecté</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>Driver adb</source>
        <translation>ADB driver</translation>
    </message>
    <message>
        <source>Outil ADB</source>
        <translation>ADB tool</translation>
    </message>
    <message>
        <source>Autorisations de l'appareil</source>
        <translation>Device permissions</translation>
    </message>
    <message>
        <source>Test communication</source>
        <translation>Communication test</translation>
    </message>
    <message>
        <source>Numéro de série de l'appareil</source>
        <translation>Device serial number</translation>
    </message>
    <message>
        <source>Diagnostiquer</source>
        <translation>Diagnose</translation>
    </message>
</context>
<context>
    <name>AboutWidget</name>
    <message>
        <source>Appareil</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>A propos</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Vérifier les mises à jour</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>Préparation...</source>
        <translation>Prepare...</translation>
    </message>
    <message>
        <source>Identifiant matériel : </source>
        <translation>Device identifier : </translation>
    </message>
    <message>
        <source>Copier</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Numéro de série</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Adresse IP</source>
        <translation>Ip adress</translation>
    </message>
    <message>
        <source>Le numéro de série "%1" existe déjà.</source>
        <translation>Serial number "%1" already exist.</translation>
    </message>
    <message>
        <source>L'adresse IP "%1" existe déjà.</source>
        <translation>IP address "%1" already exist.</translation>
    </message>
    <message>
        <source>Les numéros de série et les adresses IP doivent être unique.</source>
        <translation>Serial number and IP address must be unique.</translation>
    </message>
    <message>
        <source>Liaison introuvable</source>
        <translation>Link not found</translation>
    </message>
    <message>
        <source>Cette liaison a été supprimée entre-temps.</source>
        <translation>This link was removed in the meantime.</translation>
    </message>
    <message>
        <source>Enregistrement impossible</source>
        <translation>Cannot save</translation>
    </message>
    <message>
        <source>La table des appareils n'a pas pu être enregistrée dans %1 :
%2</source>
        <translation>The device table could not be saved in %1:
%2</translation>
    </message>
    <message>
        <source>Mise à jour impossible</source>
        <translation>Cannot update</translation>
    </message>
    <message>
        <source>Le programme de mise à jour n'a pas pu être lancé.
Vérifiez que TsUpdator se trouve dans le dossier du programme.</source>
        <translation>The updater could not be started.
Check that TsUpdator is in the program's folder.</translation>
    </message>
    <message>
        <source>Mise à jour déjà en cours</source>
        <translation>Update already running</translation>
    </message>
    <message>
        <source>Le programme de mise à jour est déjà lancé pour ce dossier.
Attendez qu&apos;il se termine.</source>
        <translation>The updater is already running for this folder.
Wait until it ends.</translation>
    </message>
</context>
<context>
    <name>EntryDialog</name>
    <message>
        <source>Ajout/Modification liaison</source>
        <translation>Add/Change link</translation>
    </message>
    <message>
        <source>Numéro de série</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Adresse IP</source>
        <translation>Ip adress</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
</context>
<context>
    <name>ToolsController</name>
    <message>
        <source>Chargement des marquages</source>
        <translation>Loading marks</translation>
    </message>
    <message>
        <source>Le chargement des marquages a été effectué</source>
        <translation>Loading of marks completed</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des marquages</source>
        <translation>There was a problem loading the marks</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Loading messages</translation>
    </message>
    <message>
        <source>Le chargement des messages a été effectué</source>
        <translation>Loading messages completed</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des messages</source>
        <translation>There was a problem loading messages</translation>
    </message>
    <message>
        <source>Chargement des tournées</source>
        <translation>Loading rounds</translation>
    </message>
    <message>
        <source>Le chargement des tournées a été effectué</source>
        <translation>Loading rounds completed</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des tournées</source>
        <translation>There was a problem loading rounds</translation>
    </message>
    <message>
        <source>Suppression des tournées</source>
        <translation>Removing rounds</translation>
    </message>
    <message>
        <source>La suppression des tournées a été effectué</source>
        <translation>Removing rounds completed</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant la suppression des tournées</source>
        <translation>There was a problem deleting rounds</translation>
    </message>
    <message>
        <source>Dechargement des tournées</source>
        <translation>Unloading rounds</translation>
    </message>
    <message>
        <source>Le déchargement des tournées a été effectué</source>
        <translation>Unloading rounds completed</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant du déchargement des tournées</source>
        <translation>There was a problem unloading rounds</translation>
    </message>
    <message>
        <source>Connexion au portable</source>
        <translation>Connecting to device</translation>
    </message>
    <message>
        <source>Une erreur de connexion avec le portable est survenue. Vérifiez qu&apos;il est bien connecté et qu&apos;il se trouve en communication</source>
        <translation>A connection error with the device has occurred. Check that it is connected and in communication</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>Sélectionner un appareil</source>
        <translation>Select a device</translation>
    </message>
    <message>
        <source>Rafraichir</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Suivant</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>AccessPage</name>
    <message>
        <source>Veuillez entrer le mot de passe pour continuer</source>
        <translation>Please enter password to continue</translation>
    </message>
    <message>
        <source>Clé</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Mot de passe</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Précédent</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Suivant</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Code erroné</source>
        <translation>Wrong code</translation>
    </message>
    <message>
        <source>Le code que vous avez renseigne ne correspond pas au code attendu. Veuillez verifier que les informations permettant de generer le code sont correctes (Numero du portable + code aleatoire)</source>
        <translation>The code you entered does not match the expected code. Please check that the information used to generate the code is correct (mobile number + random code)</translation>
    </message>
    <message>
        <source>Accès aux outils non configuré</source>
        <translation>Tools access not configured</translation>
    </message>
    <message>
        <source>L&apos;accès aux outils n&apos;est pas configuré sur ce poste : aucun code ne peut l&apos;ouvrir. Renseignez tools/salt ou tools/password_hash dans le fichier deployment.ini du dossier de Tessaline.</source>
        <translation>Tools access is not configured on this computer: no code can open it. Set tools/salt or tools/password_hash in the file deployment.ini of the Tessaline folder.</translation>
    </message>
    <message>
        <source>Aucun code ne peut ouvrir l&apos;accès aux outils pour ce compte : les réglages de déploiement qui le configurent n&apos;ont pas pu être lus.</source>
        <translation>No code can open the tools access for this account: the deployment settings that configure it could not be read.</translation>
    </message>
</context>
<context>
    <name>ToolsPage</name>
    <message>
        <source>Sélectionner une commande</source>
        <translation>Select a command</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Loading marks</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Loading messages</translation>
    </message>
    <message>
        <source>Chargement de tournée(s)</source>
        <translation>Loading round(s)</translation>
    </message>
    <message>
        <source>Suppression de tournée(s)</source>
        <translation>Removing round(s)</translation>
    </message>
    <message>
        <source>Déchargement de tournée(s)</source>
        <translation>Unloading round(s)</translation>
    </message>
    <message>
        <source>Parcourir</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Toutes</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Plusieurs</source>
        <translation>Many</translation>
    </message>
    <message>
        <source>Sélectionner la/les tournée(s)</source>
        <translation>Select round(s)</translation>
    </message>
    <message>
        <source>Toutes les tournées présentes dans ce fichier sont déjà chargées sur l&apos;appareil</source>
        <translation>All rounds of the file are already loaded on the device</translation>
    </message>
    <message>
        <source>Précédent</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Exécuter</source>
        <translation>Execute</translation>
    </message>
    <message>
        <source>Choisir un fichier</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>Liste de tournées vide</source>
        <translation>Round list empty</translation>
    </message>
    <message>
        <source>La liste des tournees n&apos;a pas pu être charge.
</source>
        <translation>The round list could not be loaded.
</translation>
    </message>
    <message>
        <source>Verifiez que le fichier est dans le bon format et que les tournees presentes dans le fichier n&apos;ont pas dejà ete chargees dans le portable</source>
        <translation>Check that the file is in the correct format and that the tours in the file have not already been loaded into the device</translation>
    </message>
    <message>
        <source>Verifiez que des tournees sont chargees dans le portable</source>
        <translation>Please check rounds are loaded in the device</translation>
    </message>
</context>
<context>
    <name>ProcessCommandsWithSynchroDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>Download database from device fail.</source>
        <translation>Download database from device fail.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
    <message>
        <source>Upload database to device fail.</source>
        <translation>Upload database to device fail.</translation>
    </message>
    <message>
        <source>Command has been reverted by user</source>
        <translation>Command has been reverted by user</translation>
    </message>
    <message>
        <source>Command has been automatically reverted by the device because his battery is low</source>
        <translation>Command has been automatically reverted by the device because his battery is low</translation>
    </message>
    <message>
        <source>Command has been automatically reverted by the device because a AMR read is in progress</source>
        <translation>Command has been automatically reverted by the device because a AMR read is in progress</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Loading marks</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Loading messages</translation>
    </message>
    <message>
        <source>Chargement des paramètres</source>
        <translation>Loading parameters</translation>
    </message>
    <message>
        <source>Dechargement des paramètres</source>
        <translation>Unloading parameters</translation>
    </message>
</context>
<context>
    <name>ListRoundSynchroLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>open round list fail.</source>
        <translation>Unable to built round list.</translation>
    </message>
    <message>
        <source>List database from device fail.</source>
        <translation>Read database from device fail.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
    <message>
        <source>Command has been reverted by user</source>
        <translation>Command has been reverted by user</translation>
    </message>
</context>
<context>
    <name>CloseSynchroDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>Device is not connected.</translation>
    </message>
    <message>
        <source>Communication error</source>
        <translation>Communication error</translation>
    </message>
    <message>
        <source>Unable to forward adb device.</source>
        <translation>Unable to forward adb device.</translation>
    </message>
    <message>
        <source>Unexpected connected device.</source>
        <translation>Wrong device.</translation>
    </message>
    <message>
        <source>Unknow device.</source>
        <translation>Unknow device.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Command fail.</translation>
    </message>
    <message>
        <source>Command has been reverted by user</source>
        <translation>Command has been reverted by user</translation>
    </message>
</context>
<context>
    <name>LineFileWriter</name>
    <message>
        <source>Unable to write the file [%1]: %2</source>
        <translation>Unable to write the file [%1]: %2</translation>
    </message>
    <message>
        <source>no file name</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>the name holds a NUL character</source>
        <translation>the name holds a NUL character</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>nothing was written</translation>
    </message>
</context>
<context>
    <name>FolderWaitWindow</name>
    <message>
        <source>Une autre instance de Tessaline (processus %1) utilise le dossier du programme :</source>
        <translation>Another Tessaline run (process %1) is using the program folder:</translation>
    </message>
    <message>
        <source>Tessaline attend qu&apos;il soit libre (au plus %1 secondes).</source>
        <translation>Tessaline waits until it is free (at most %1 seconds).</translation>
    </message>
    <message>
        <source>Ne plus attendre</source>
        <translation>Stop waiting</translation>
    </message>
    <message>
        <source>La fenêtre des outils de Tessaline</source>
        <translation>The Tessaline tools window</translation>
    </message>
    <message>
        <source>La fenêtre de diagnostic de Tessaline</source>
        <translation>The Tessaline diagnostic window</translation>
    </message>
    <message>
        <source>La fenêtre « A propos » de Tessaline</source>
        <translation>The Tessaline “About” window</translation>
    </message>
    <message>
        <source>Une exécution de script de Tessaline</source>
        <translation>A Tessaline script run</translation>
    </message>
    <message>
        <source>%1 (processus %2) utilise le dossier du programme :</source>
        <translation>%1 (process %2) is using the program folder:</translation>
    </message>
    <message>
        <source>démarrée à %1</source>
        <translation>started at %1</translation>
    </message>
    <message>
        <source>démarrée le %1 à %2</source>
        <translation>started on %1 at %2</translation>
    </message>
    <message>
        <source>%1, %2 (processus %3), utilise le dossier du programme :</source>
        <translation>%1, %2 (process %3), is using the program folder:</translation>
    </message>
</context>
</TS>
