<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>TessalineProcessor</name>
    <message>
        <source>Detection des appareils</source>
        <translation>Détection des appareils</translation>
    </message>
    <message>
        <source>Unable to write the version file.</source>
        <translation>Impossible d'écrire le fichier de version.</translation>
    </message>
    <message>
        <source>Fin de communication</source>
        <translation>Fin de communication</translation>
    </message>
    <message>
        <source>Liste des appareils</source>
        <translation>Liste des appareils</translation>
    </message>
    <message>
        <source>Liste des tournée(s)</source>
        <translation>Liste des tournée(s)</translation>
    </message>
    <message>
        <source>Identification de Sorbenne</source>
        <translation>Identification de Sorbenne</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
    <message>
        <source>Chargement des tournées</source>
        <translation>Chargement des tournées</translation>
    </message>
    <message>
        <source>Chargement de la tournée</source>
        <translation>Chargement de la tournée</translation>
    </message>
    <message>
        <source>Suppression des tournées</source>
        <translation>Suppression des tournées</translation>
    </message>
    <message>
        <source>Suppression de la tournée</source>
        <translation>Suppression de la tournée</translation>
    </message>
    <message>
        <source>Déchargement des tournées</source>
        <translation>Déchargement des tournées</translation>
    </message>
    <message>
        <source>Déchargement de la tournée</source>
        <translation>Déchargement de la tournée</translation>
    </message>
    <message>
        <source>Terminé</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Initialisation</source>
        <translation>Initialisation</translation>
    </message>
    <message>
        <source>Traitement en cours</source>
        <translation>Traitement en cours</translation>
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
<context>
    <name>ListRoundLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>L'appareil n'est pas connecté.</translation>
    </message>
    <message>
        <source>open round list fail.</source>
        <translation>Impossible de construire la liste des tournées.</translation>
    </message>
    <message>
        <source>List database from device fail.</source>
        <translation>Impossible de récupérer la base de données depuis l'appareil.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
</context>
<context>
    <name>ProcessCommandsWithDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>L'appareil n'est pas connecté.</translation>
    </message>
    <message>
        <source>Download database from device fail.</source>
        <translation>Impossible de récupérer la base de données de l'appareil.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
    <message>
        <source>Upload database to device fail.</source>
        <translation>Impossible de charger la base de données sur l'appareil.</translation>
    </message>
    <message>
        <source>Unable to save the device database on this computer.</source>
        <translation>Impossible d&apos;enregistrer la base de données de l&apos;appareil sur cet ordinateur.</translation>
    </message>
    <message>
        <source>Device database version %1 is newer than version %2, the newest this program knows.</source>
        <translation>La base de données de l&apos;appareil est en version %1, plus récente que la version %2, la plus récente que ce programme connaisse.</translation>
    </message>
    <message>
        <source>Not a regular file: [%1]</source>
        <translation>Ce n&apos;est pas un fichier ordinaire : [%1]</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Chargement des marquages</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Chargement des messages</translation>
    </message>
    <message>
        <source>Dechargement des paramètres</source>
        <translation>Déchargement des paramètres</translation>
    </message>
    <message>
        <source>Chargement des paramètres</source>
        <translation>Chargement des paramètres</translation>
    </message>
    <message>
        <source>Invalid file name: [%1]</source>
        <translation>Nom de fichier invalide : [%1]</translation>
    </message>
</context>
<context>
    <name>DiagnosticController</name>
    <message>
        <source>Driver adb</source>
        <translation>Driver ADB</translation>
    </message>
    <message>
        <source>Test communication</source>
        <translation>Test de communication</translation>
    </message>
    <message>
        <source>Problème driver ADB</source>
        <translation>Problème de driver ADB</translation>
    </message>
    <message>
        <source>Le portable n'a pas les autorisations nécessaires pour communiquer via ADB. </source>
        <translation>L'appareil n'a pas les autorisations nécessaires pour communiquer par ADB. </translation>
    </message>
    <message>
        <source>Problème communication</source>
        <translation>Problème de communication</translation>
    </message>
    <message>
        <source>Appareil connecté</source>
        <translation>Appareil connecté</translation>
    </message>
    <message>
        <source>Outil ADB</source>
        <translation>Outil ADB</translation>
    </message>
    <message>
        <source>Autorisations de l&apos;appareil</source>
        <translation>Autorisations de l&apos;appareil</translation>
    </message>
    <message>
        <source>Aucun problème détecté</source>
        <translation>Aucun problème détecté</translation>
    </message>
    <message>
        <source>Votre appareil est opérationnel</source>
        <translation>Votre appareil est opérationnel</translation>
    </message>
    <message>
        <source>Numéro de série invalide</source>
        <translation>Numéro de série invalide</translation>
    </message>
    <message>
        <source>Le numéro de série ne peut contenir que des lettres, des chiffres et les caractères « . », « _ », « : » et « - ».
Corrigez-le et relancez le diagnostic.</source>
        <translation>Le numéro de série ne peut contenir que des lettres, des chiffres et les caractères « . », « _ », « : » et « - ».
Corrigez-le et relancez le diagnostic.</translation>
    </message>
    <message>
        <source>Appareil non connecté</source>
        <translation>Appareil non connecté</translation>
    </message>
    <message>
        <source>L&apos;appareil n&apos;a pas pu être trouvé.
Vérfiez qu&apos;il soit correctement branché et relancez le diagnostic.</source>
        <translation>L&apos;appareil n&apos;a pas pu être trouvé.
Vérfiez qu&apos;il soit correctement branché et relancez le diagnostic.</translation>
    </message>
    <message>
        <source>L&apos;interface ADB a été trouvée pour l&apos;appareil mais vous n&apos;avez pas le droit de l&apos;utiliser.
Installez la règle udev des appareils Android (paquet Debian android-sdk-platform-tools-common) et vérifiez que vous êtes membre du groupe plugdev, puis débranchez et rebranchez l&apos;appareil.</source>
        <translation>L&apos;interface ADB a été trouvée pour l&apos;appareil mais vous n&apos;avez pas le droit de l&apos;utiliser.
Installez la règle udev des appareils Android (paquet Debian android-sdk-platform-tools-common) et vérifiez que vous êtes membre du groupe plugdev, puis débranchez et rebranchez l&apos;appareil.</translation>
    </message>
    <message>
        <source>Le driver ADB Interface n&apos;a pas été trouvé pour l&apos;appareil.
Veuillez l&apos;installer pour corriger le problème.
Vérifiez aussi dans les paramètres de l&apos;appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</source>
        <translation>Le driver ADB Interface n&apos;a pas été trouvé pour l&apos;appareil.
Veuillez l&apos;installer pour corriger le problème.
Vérifiez aussi dans les paramètres de l&apos;appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</translation>
    </message>
    <message>
        <source>Outil ADB manquant</source>
        <translation>Outil ADB manquant</translation>
    </message>
    <message>
        <source>L&apos;outil ADB n&apos;a pas été trouvé.
Vérifiez que le dossier contenant le programme Tessaline contient bien un dossier platform-tools ainsi qu&apos;un fichier adb dans ce dossier.</source>
        <translation>L&apos;outil ADB n&apos;a pas été trouvé.
Vérifiez que le dossier contenant le programme Tessaline contient bien un dossier platform-tools ainsi qu&apos;un fichier adb dans ce dossier.</translation>
    </message>
    <message>
        <source>Autorisations manquantes</source>
        <translation>Autorisations manquantes</translation>
    </message>
    <message>
        <source>
Vérifiez que vous avez bien autorisé l&apos;appareil à communiquer avec ADB.
Pour cela, déconnectez et reconnectez le portable.
Une popup devrait apparaitre avec écrit &apos;Autoriser le débogage USB&apos; et selectionnez OK.</source>
        <translation>
Vérifiez que vous avez bien autorisé l&apos;appareil à communiquer avec ADB.
Pour cela, déconnectez et reconnectez le portable.
Une popup devrait apparaitre avec écrit &apos;Autoriser le débogage USB&apos; et selectionnez OK.</translation>
    </message>
    <message>
        <source>
Vérifiez dans les paramètres de l&apos;appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</source>
        <translation>
Vérifiez dans les paramètres de l&apos;appareil : Options pour les développeurs &gt; Activé et Options pour les développeurs &gt; Débogage USB &gt; Activé</translation>
    </message>
    <message>
        <source>Un problème lors du test de communication est survenue.
Verifiez que Sorbenne est en communication sur l&apos;appareil et relancer le diagnostic</source>
        <translation>Un problème lors du test de communication est survenue.
Verifiez que Sorbenne est en communication sur l&apos;appareil et relancer le diagnostic</translation>
    </message>
</context>
<context>
    <name>DebugBridgeCheck</name>
    <message>
        <source>Outil ADB refusé</source>
        <translation>Outil ADB refusé</translation>
    </message>
    <message>
        <source>L&apos;outil ADB n&apos;a pas été démarré : %1</source>
        <translation>L&apos;outil ADB n&apos;a pas été démarré : %1</translation>
    </message>
</context>
<context>
    <name>DiagWidget</name>
    <message>
        <source>Driver adb</source>
        <translation>Driver ADB</translation>
    </message>
    <message>
        <source>Test communication</source>
        <translation>Test de communication</translation>
    </message>
    <message>
        <source>Appareil connecté</source>
        <translation>Appareil connecté</translation>
    </message>
    <message>
        <source>Outil ADB</source>
        <translation>Outil ADB</translation>
    </message>
    <message>
        <source>Autorisations de l&apos;appareil</source>
        <translation>Autorisations de l&apos;appareil</translation>
    </message>
    <message>
        <source>Numéro de série de l&apos;appareil</source>
        <translation>Numéro de série de l&apos;appareil</translation>
    </message>
    <message>
        <source>Diagnostiquer</source>
        <translation>Diagnostiquer</translation>
    </message>
</context>
<context>
    <name>AboutWidget</name>
    <message>
        <source>Préparation...</source>
        <translation>Préparation…</translation>
    </message>
    <message>
        <source>Appareil</source>
        <translation>Appareil</translation>
    </message>
    <message>
        <source>A propos</source>
        <translation>A propos</translation>
    </message>
    <message>
        <source>Numéro de série</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Adresse IP</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>Vérifier les mises à jour</source>
        <translation>Vérifier les mises à jour</translation>
    </message>
    <message>
        <source>Identifiant matériel : </source>
        <translation>Identifiant matériel : </translation>
    </message>
    <message>
        <source>Copier</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Les numéros de série et les adresses IP doivent être unique.</source>
        <translation>Les numéros de série et les adresses IP doivent être unique.</translation>
    </message>
    <message>
        <source>Le numéro de série "%1" existe déjà.</source>
        <translation>Le numéro de série "%1" existe déjà.</translation>
    </message>
    <message>
        <source>L&apos;adresse IP "%1" existe déjà.</source>
        <translation>L&apos;adresse IP "%1" existe déjà.</translation>
    </message>
    <message>
        <source>Liaison introuvable</source>
        <translation>Liaison introuvable</translation>
    </message>
    <message>
        <source>Cette liaison a été supprimée entre-temps.</source>
        <translation>Cette liaison a été supprimée entre-temps.</translation>
    </message>
    <message>
        <source>Enregistrement impossible</source>
        <translation>Enregistrement impossible</translation>
    </message>
    <message>
        <source>La table des appareils n&apos;a pas pu être enregistrée dans %1 :
%2</source>
        <translation>La table des appareils n&apos;a pas pu être enregistrée dans %1 :
%2</translation>
    </message>
    <message>
        <source>Mise à jour impossible</source>
        <translation>Mise à jour impossible</translation>
    </message>
    <message>
        <source>Le programme de mise à jour n&apos;a pas pu être lancé.
Vérifiez que TsUpdator se trouve dans le dossier du programme.</source>
        <translation>Le programme de mise à jour n&apos;a pas pu être lancé.
Vérifiez que TsUpdator se trouve dans le dossier du programme.</translation>
    </message>
    <message>
        <source>Mise à jour déjà en cours</source>
        <translation>Mise à jour déjà en cours</translation>
    </message>
    <message>
        <source>Le programme de mise à jour est déjà lancé pour ce dossier.
Attendez qu&apos;il se termine.</source>
        <translation>Le programme de mise à jour est déjà lancé pour ce dossier.
Attendez qu&apos;il se termine.</translation>
    </message>
</context>
<context>
    <name>EntryDialog</name>
    <message>
        <source>Ajout/Modification liaison</source>
        <translation>Ajout/Modification</translation>
    </message>
    <message>
        <source>Numéro de série</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Adresse IP</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Valider</translation>
    </message>
</context>
<context>
    <name>ToolsController</name>
    <message>
        <source>Le chargement des marquages a été effectué</source>
        <translation>Le chargement des marquages terminé</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des marquages</source>
        <translation>Un problème est survenu durant le chargement des marquages</translation>
    </message>
    <message>
        <source>Le chargement des messages a été effectué</source>
        <translation>Chargement des messages terminé</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des messages</source>
        <translation>Un problème est survenu lors du chargement des messages</translation>
    </message>
    <message>
        <source>Le chargement des tournées a été effectué</source>
        <translation>Chargement des tournées terminé</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant le chargement des tournées</source>
        <translation>Un problème est survenu lors du chargement des tournées</translation>
    </message>
    <message>
        <source>La suppression des tournées a été effectué</source>
        <translation>Suppresion des tournées terminé</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant la suppression des tournées</source>
        <translation>Un problème est survenu lors de la suppression des tournées</translation>
    </message>
    <message>
        <source>Dechargement des tournées</source>
        <translation>Déchargement des tournées</translation>
    </message>
    <message>
        <source>Le déchargement des tournées a été effectué</source>
        <translation>Déchargement des tournées termnié</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant du déchargement des tournées</source>
        <translation>Un problème est survenu lors du déchargement des tournées</translation>
    </message>
    <message>
        <source>Connexion au portable</source>
        <translation>Connexion à l&apos;appareil</translation>
    </message>
    <message>
        <source>Une erreur de connexion avec le portable est survenue. Vérifiez qu&apos;il est bien connecté et qu&apos;il se trouve en communication</source>
        <translation>Une erreur de connexion avec l&apos;appareil est survenue. Vérifiez qu&apos;il est connecté et en communication</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Chargement des marquages</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Chargement des messages</translation>
    </message>
    <message>
        <source>Chargement des tournées</source>
        <translation>Chargement des tournées</translation>
    </message>
    <message>
        <source>Suppression des tournées</source>
        <translation>Suppression des tournées</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>Rafraichir</source>
        <translation>Rafraîchir</translation>
    </message>
    <message>
        <source>Sélectionner un appareil</source>
        <translation>Sélectionner un appareil</translation>
    </message>
    <message>
        <source>Suivant</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>AccessPage</name>
    <message>
        <source>Le code que vous avez renseigne ne correspond pas au code attendu. Veuillez verifier que les informations permettant de generer le code sont correctes (Numero du portable + code aleatoire)</source>
        <translation>Le code que vous avez renseigné ne correspond pas au code attendu. Veuillez verifier que les informations permettant de generer le code sont correctes (Numero du portable + code aleatoire)</translation>
    </message>
    <message>
        <source>Accès aux outils non configuré</source>
        <translation>Accès aux outils non configuré</translation>
    </message>
    <message>
        <source>L&apos;accès aux outils n&apos;est pas configuré sur ce poste : aucun code ne peut l&apos;ouvrir. Renseignez tools/salt ou tools/password_hash dans le fichier deployment.ini du dossier de Tessaline.</source>
        <translation>L&apos;accès aux outils n&apos;est pas configuré sur ce poste : aucun code ne peut l&apos;ouvrir. Renseignez tools/salt ou tools/password_hash dans le fichier deployment.ini du dossier de Tessaline.</translation>
    </message>
    <message>
        <source>Aucun code ne peut ouvrir l&apos;accès aux outils pour ce compte : les réglages de déploiement qui le configurent n&apos;ont pas pu être lus.</source>
        <translation>Aucun code ne peut ouvrir l&apos;accès aux outils pour ce compte : les réglages de déploiement qui le configurent n&apos;ont pas pu être lus.</translation>
    </message>
    <message>
        <source>Veuillez entrer le mot de passe pour continuer</source>
        <translation>Veuillez entrer le mot de passe pour continuer</translation>
    </message>
    <message>
        <source>Clé</source>
        <translation>Clé</translation>
    </message>
    <message>
        <source>Mot de passe</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Précédent</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Suivant</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Code erroné</source>
        <translation>Code erroné</translation>
    </message>
</context>
<context>
    <name>ToolsPage</name>
    <message>
        <source>Toutes les tournées présentes dans ce fichier sont déjà chargées sur l&apos;appareil</source>
        <translation>Toutes les tournées du fichier sont déjà chargées sur l&apos;appareil</translation>
    </message>
    <message>
        <source>Précédent</source>
        <translation>Précedent</translation>
    </message>
    <message>
        <source>Liste de tournées vide</source>
        <translation>La liste des tournées est vide</translation>
    </message>
    <message>
        <source>La liste des tournees n&apos;a pas pu être charge.
</source>
        <translation>La liste des tournees n&apos;a pas pu être chargée.
</translation>
    </message>
    <message>
        <source>Verifiez que le fichier est dans le bon format et que les tournees presentes dans le fichier n&apos;ont pas dejà ete chargees dans le portable</source>
        <translation>Vérifiez que le fichier est dans le bon format et que les tournées présentes dans le fichier n&apos;ont pas déjà été chargées dans l&apos;appareil</translation>
    </message>
    <message>
        <source>Verifiez que des tournees sont chargees dans le portable</source>
        <translation>Vérifiez que des tournées sont chargées dans l&apos;appareil</translation>
    </message>
    <message>
        <source>Sélectionner une commande</source>
        <translation>Sélectionner une commande</translation>
    </message>
    <message>
        <source>Parcourir</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>Toutes</source>
        <translation>Toutes</translation>
    </message>
    <message>
        <source>Plusieurs</source>
        <translation>Plusieurs</translation>
    </message>
    <message>
        <source>Sélectionner la/les tournée(s)</source>
        <translation>Sélectionner la/les tournée(s)</translation>
    </message>
    <message>
        <source>Exécuter</source>
        <translation>Exécuter</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Chargement des marquages</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Chargement des messages</translation>
    </message>
    <message>
        <source>Chargement de tournée(s)</source>
        <translation>Chargement de tournée(s)</translation>
    </message>
    <message>
        <source>Suppression de tournée(s)</source>
        <translation>Suppression de tournée(s)</translation>
    </message>
    <message>
        <source>Déchargement de tournée(s)</source>
        <translation>Déchargement de tournée(s)</translation>
    </message>
    <message>
        <source>Choisir un fichier</source>
        <translation>Choisir un fichier</translation>
    </message>
</context>
<context>
    <name>ProcessCommandsWithSynchroDeviceLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>L'appareil n'est pas connecté.</translation>
    </message>
    <message>
        <source>Download database from device fail.</source>
        <translation>Impossible de récupérer la base de données de l'appareil.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
    <message>
        <source>Upload database to device fail.</source>
        <translation>Impossible de charger la base de données sur l'appareil.</translation>
    </message>
    <message>
        <source>Command has been reverted by user</source>
        <translation>La commande a été annulée par l'utilisateur</translation>
    </message>
    <message>
        <source>Command has been automatically reverted by the device because his battery is low</source>
        <translation>La commande a été automatiquement annulée par le périphérique car sa batterie est faible</translation>
    </message>
    <message>
        <source>Command has been automatically reverted by the device because a AMR read is in progress</source>
        <translation>La commande a été automatiquement annulée par le périphérique car une relève radio est en cours</translation>
    </message>
    <message>
        <source>Chargement des marquages</source>
        <translation>Chargement des marquages</translation>
    </message>
    <message>
        <source>Chargement des messages</source>
        <translation>Chargement des messages</translation>
    </message>
    <message>
        <source>Chargement des paramètres</source>
        <translation>Chargement des paramètres</translation>
    </message>
    <message>
        <source>Dechargement des paramètres</source>
        <translation>Déchargement des paramètres</translation>
    </message>
</context>
<context>
    <name>ListRoundSynchroLogic</name>
    <message>
        <source>Device is not connected.</source>
        <translation>L'appareil n'est pas connecté.</translation>
    </message>
    <message>
        <source>open round list fail.</source>
        <translation>Impossible de construire la liste des tournées.</translation>
    </message>
    <message>
        <source>List database from device fail.</source>
        <translation>Impossible de récupérer la base de données depuis l'appareil.</translation>
    </message>
    <message>
        <source>Command fail.</source>
        <translation>Echec de la commande.</translation>
    </message>
    <message>
        <source>Command has been reverted by user</source>
        <translation>La commande a été annulée par l'utilisateur</translation>
    </message>
</context>
<context>
    <name>CloseSynchroDeviceLogic</name>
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
    <message>
        <source>Command has been reverted by user</source>
        <translation>Commande annulée par l'utilisateur</translation>
    </message>
</context>
<context>
    <name>LineFileWriter</name>
    <message>
        <source>Unable to write the file [%1]: %2</source>
        <translation>Impossible d&apos;écrire le fichier [%1] : %2</translation>
    </message>
    <message>
        <source>no file name</source>
        <translation>aucun nom de fichier</translation>
    </message>
    <message>
        <source>the name holds a NUL character</source>
        <translation>le nom contient un caractère NUL</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>c&apos;est un dossier</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>rien n&apos;a été écrit</translation>
    </message>
</context>
<context>
    <name>GraphicWidget</name>
    <message>
        <source>Problème de connexion</source>
        <translation>Problème de connexion</translation>
    </message>
    <message>
        <source>Un problème est survenue pendant la communication avec le(s) appareil(s)</source>
        <translation>Un problème est survenue pendant la communication avec le(s) appareil(s)</translation>
    </message>
</context>
<context>
    <name>ToolsWindow</name>
    <message>
        <source>Tessaline - Outils</source>
        <translation>Tessaline - Outils</translation>
    </message>
</context>
<context>
    <name>FolderWaitWindow</name>
    <message>
        <source>Une autre instance de Tessaline (processus %1) utilise le dossier du programme :</source>
        <translation>Une autre instance de Tessaline (processus %1) utilise le dossier du programme :</translation>
    </message>
    <message>
        <source>Tessaline attend qu&apos;il soit libre (au plus %1 secondes).</source>
        <translation>Tessaline attend qu&apos;il soit libre (au plus %1 secondes).</translation>
    </message>
    <message>
        <source>Ne plus attendre</source>
        <translation>Ne plus attendre</translation>
    </message>
    <message>
        <source>La fenêtre des outils de Tessaline</source>
        <translation>La fenêtre des outils de Tessaline</translation>
    </message>
    <message>
        <source>La fenêtre de diagnostic de Tessaline</source>
        <translation>La fenêtre de diagnostic de Tessaline</translation>
    </message>
    <message>
        <source>La fenêtre « A propos » de Tessaline</source>
        <translation>La fenêtre « A propos » de Tessaline</translation>
    </message>
    <message>
        <source>Une exécution de script de Tessaline</source>
        <translation>Une exécution de script de Tessaline</translation>
    </message>
    <message>
        <source>%1 (processus %2) utilise le dossier du programme :</source>
        <translation>%1 (processus %2) utilise le dossier du programme :</translation>
    </message>
    <message>
        <source>démarrée à %1</source>
        <translation>démarrée à %1</translation>
    </message>
    <message>
        <source>démarrée le %1 à %2</source>
        <translation>démarrée le %1 à %2</translation>
    </message>
    <message>
        <source>%1, %2 (processus %3), utilise le dossier du programme :</source>
        <translation>%1, %2 (processus %3), utilise le dossier du programme :</translation>
    </message>
</context>
</TS>
