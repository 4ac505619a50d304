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
</TS>
