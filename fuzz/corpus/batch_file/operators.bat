echo a&& echo b || echo c ^& d > out.txt
call fuzz.bat
"%~dp0x.exe" %1 %%PATH%% 2>>err.txt
cd..
cd\
D:
