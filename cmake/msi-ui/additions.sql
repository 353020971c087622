# Rows added to the tables that wixl writes, one SQL statement a line (msi.cmake runs each with
# msibuild -q; lines starting with # are left out). The UI sequence shows the wizard after costing
# (its folder controls need it), then the progress dialog while ExecuteAction runs; -1, -2 and -3
# are the dialogs of success, cancel and failure. Once installed, the maintenance dialog comes
# instead, before costing, so that the REMOVE or REINSTALL it sets decides the features' states
# as on the command line (under Wine a Remove event after costing unregisters the product and
# leaves its files).
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed', 1297)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('MaintenanceDlg', 'Installed', 750)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ProgressDlg', 1299)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ExitDlg', -1)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('UserExitDlg', -2)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('FatalErrorDlg', -3)
INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'DlgFont8')
# The registry rows are written after RegisterProduct, so that the uninstall entry's
# EstimatedSize (a row of sorvel.wxs.in) replaces the 0 that Wine's RegisterProduct writes there.
UPDATE `InstallExecuteSequence` SET `Sequence` = 6150 WHERE `Action` = 'WriteRegistryValues'
