<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>TessalineProcessor</name>
    <message>
        <source>Detection des appareils</source>
        <translation>Détection des appareils</translation>
    </message>
</context>
<context>
    <name>DiagWindow</name>
    <message>
        <source>Tessaline - Diagnostic</source>
        <translation>Tessaline - Diagnostic</translation>
    </message>
</context>
<context>
    <name>AboutWindow</name>
    <message>
        <source>A Propos</source>
        <translation>A propos</translation>
    </message>
</context>
<context>
    <name>CloseDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>L'appareil n'est pas connecté.</translation>
    </message>
    <message>
        <source>Communication error</source>
        <translation>Erreur de communication</translation>
    </message>
    <message>
        <source>Unable to forward adb device.</source>
        <translation>Impossible de mapper l'appareil via ADB.</translation>
    </message>
    <message>
        <source>Unexpected connected device.</source>
        <translation>L'appareil connecté n'est pas celui attendu.</translation>
    </message>
    <message>
        <source>Unknow device.</source>
        <translation>Appareil inconnu.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
</context>
<context>
    <name>ListDeviceLogic</name>
    <message>
        <source>No device(s) connected.</source>
        <translation>Aucun appareil connecté.</translation>
    </message>
    <message>
        <source>Unable to open list file.</source>
        <translation>Impossible d'ouvrir le fichier de liste.</translation>
    </message>
</context>
</TS>
