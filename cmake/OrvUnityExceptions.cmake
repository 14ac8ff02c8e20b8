# Sources that compile alone in a unity build: each defines a file-local helper whose name another
# source of the same target uses too. The lists name them relative to the source tree; a target
# named in ORV_UNITY_OFF compiles every source alone.

# What the launcher (app/main.cpp) calls compiles alone: a batch would bring the launcher every
# library its other sources call (the keyring, GIO, GStreamer), loaded on every second start.
set(ORV_UNITY_SKIP_orv_platform platform/shell/SendToFolder.cpp platform/shell/ShellNamespace.cpp
  platform/fs/AtomicOutputFile.cpp platform/fs/AtomicWrite.cpp platform/instance/SingleInstance.cpp
  platform/paths/XdgDirs.cpp platform/profile/Profile.cpp)
set(ORV_UNITY_SKIP_orv_common common/ByteReader.cpp common/ResourceText.cpp common/Process.cpp)
# OVEXT likewise: the label rule and the start of Orvix, without the libraries of the entry writer.
set(ORV_UNITY_SKIP_orv_shellext_core shellext/core/ShellExtRule.cpp)
set(ORV_UNITY_SKIP_orv_app_core app/core/CommandLine.cpp app/core/HandOver.cpp app/core/InstanceHandOver.cpp)
set(ORV_UNITY_SKIP_orv_imaging
  imaging/KernelFilters.cpp imaging/NativeImageFile.cpp imaging/SaveRequest.cpp imaging/formats/PcxFile.cpp
  imaging/formats/PhotoCdFile.cpp imaging/formats/PnmFile.cpp)
set(ORV_UNITY_SKIP_orv_texteditor
  texteditor/find/RegExp.cpp texteditor/view/CrystalEditView.cpp texteditor/view/TextColumns.cpp
  texteditor/view/TextDropTarget.cpp
  texteditor/view/TextViewMouse.cpp texteditor/view/TextViewRows.cpp)
set(ORV_UNITY_SKIP_orv_texteditor_gui texteditor/gui/SourceDialogs.cpp texteditor/gui/SourceViewer.cpp)
set(ORV_UNITY_SKIP_orv_ftp ftp/FtpSiteTree.cpp ftp/ListParser.cpp)
set(ORV_UNITY_SKIP_orv_ftp_gui ftp/gui/FtpTreeView.cpp ftp/gui/FtpView.cpp ftp/gui/QuickConnect.cpp)
set(ORV_UNITY_SKIP_orv_filelist filelist/MarkedFiles.cpp)
set(ORV_UNITY_SKIP_orv_filelist_gui filelist/gui/ShellActions.cpp)

set(ORV_UNITY_SKIP_imaging_tests
  tests/imaging/DibImageTest.cpp tests/imaging/ResampleTest.cpp tests/imaging/TransformTest.cpp)
set(ORV_UNITY_SKIP_imaging_files_tests
  tests/imaging/codecs/DicomFileTest.cpp tests/imaging/codecs/GenericPictureTest.cpp
  tests/imaging/codecs/IconFileTest.cpp tests/imaging/codecs/MetaFileTest.cpp
  tests/imaging/codecs/PnmFileTest.cpp tests/imaging/codecs/PspFileTest.cpp
  tests/imaging/codecs/ReadersOverBytesTest.cpp
  tests/imaging/codecs/TgaFileTest.cpp)
set(ORV_UNITY_SKIP_filelist_tests tests/filelist/SearchTest.cpp)
set(ORV_UNITY_SKIP_filelist_gui_tests
  tests/filelist/gui/ListInteractionTest.cpp tests/filelist/gui/SearchListTest.cpp
  tests/filelist/gui/ShellMenusTest.cpp)
set(ORV_UNITY_SKIP_photo_tests tests/photo/ReducedPreviewTest.cpp tests/photo/UndoHistoryTest.cpp)
set(ORV_UNITY_SKIP_imaging_jpeg_gif_tests tests/imaging/files/JpegMarkersTest.cpp)

# The FTP and text editor tests: sources with helpers and fakes of one name and different members
# (a client, a recorder, test folders) or using-directives that make names ambiguous.
set(ORV_UNITY_SKIP_ftp_tests
  tests/ftp/FtpSiteFileTest.cpp
  tests/ftp/FtpTransferTest.cpp
  tests/ftp/QuickConnectModelTest.cpp)
set(ORV_UNITY_SKIP_texteditor_tests
  tests/texteditor/EditViewScriptTest.cpp
  tests/texteditor/SettingsTest.cpp
  tests/texteditor/TextFileTest.cpp
  tests/texteditor/TextSearchTest.cpp
  tests/texteditor/SpellCheckTest.cpp
  tests/texteditor/TextColumnsTest.cpp
  tests/texteditor/TextViewMouseTest.cpp)

# No target compiles every source alone.
set(ORV_UNITY_OFF)
