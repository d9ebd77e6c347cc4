# A Debian package of the installation (cpack -G DEB, run by scripts/package).
# The libraries it needs are read off the executables by dpkg-shlibdeps; ffmpeg
# is a program the converter runs, which no library link reveals.
set(CPACK_PACKAGE_NAME velmo-audio-converter)
set(CPACK_PACKAGE_VENDOR "Velmo Audio")
set(CPACK_PACKAGE_CONTACT "Velmo Audio developers <developers@velmoaudio.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmoaudio.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts batches of audio files, and the audio of videos")
set(CPACK_PACKAGE_DESCRIPTION
  "Velmo Audio Converter converts audio files, and the audio of video files, to
MP3, AAC, Ogg Vorbis, Opus, WMA, FLAC, ALAC or WAV, several at once, with cover
art and tags carried into the outputs. It comes as a desktop program and as the
velmo-convert command.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ffmpeg)
# Not needed to convert, but without them the update check cannot trust the
# service's certificate, and the output folder and web pages do not open
# outside a desktop environment that brings its own opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils")
include(CPack)
