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
</TS>
