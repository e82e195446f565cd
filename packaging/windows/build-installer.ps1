# Builds the Windows installer, on Windows, with Qt 6 for Windows, CMake, Ninja, a compiler and NSIS
# on PATH (not possible on the Debian machines: no Qt for mingw-w64 is packaged there).
#   powershell -File packaging\windows\build-installer.ps1 [-Build build-release] [-Stage stage]
#       [-Version 10.0.0] [-ExtraDlls <folder with qt6keychain.dll, zip.dll, zlib1.dll, bz2.dll>]
# 1. a release build (HALVEX_RELEASE=ON: the Halvex_Release settings and credential names);
# 2. `cmake --install` into the stage folder: halvex.exe, assets\, src\core\resources\router.php;
# 3. windeployqt copies the Qt libraries, the platform, style, image-format, icon-engine and TLS
#    plugins and Qt's own translations beside the program;
# 4. the libraries windeployqt does not know (QtKeychain, libzip and what libzip needs) come from
#    -ExtraDlls, wherever the package manager that provided them put them;
# 5. makensis packs the stage folder with halvex.nsi.
param(
    [string]$Build = "build-release",
    [string]$Stage = "stage",
    [string]$Version = "10.0.0",
    [string]$ExtraDlls = ""
)
$ErrorActionPreference = "Stop"
$root = (Resolve-Path "$PSScriptRoot\..\..").Path

cmake -S $root -B $Build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_RELEASE=ON -DHALVEX_BUILD_TESTS=OFF
if ($LASTEXITCODE) { exit $LASTEXITCODE }
cmake --build $Build --target halvex
if ($LASTEXITCODE) { exit $LASTEXITCODE }
if (Test-Path $Stage) { Remove-Item -Recurse -Force $Stage }
cmake --install $Build --prefix $Stage
if ($LASTEXITCODE) { exit $LASTEXITCODE }

windeployqt --release --compiler-runtime --no-system-d3d-compiler --no-opengl-sw `
    --dir $Stage "$Stage\halvex.exe"
if ($LASTEXITCODE) { exit $LASTEXITCODE }
if ($ExtraDlls) { Copy-Item "$ExtraDlls\*.dll" $Stage }

makensis /DPAYLOAD="$((Resolve-Path $Stage).Path)" /DVERSION=$Version `
    /DOUTFILE="halvex-$Version-setup.exe" "$PSScriptRoot\halvex.nsi"
exit $LASTEXITCODE
