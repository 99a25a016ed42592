systeminfo | findstr /B /C:"OS Name">"C:\Program Files (x86)\Agent\AVUpdate\os.txt"
