@echo off
cd /d "C:\Program Files\Microsoft Security Client"
MpCmdRun.exe -SignatureUpdate
exit /b %errorlevel%
