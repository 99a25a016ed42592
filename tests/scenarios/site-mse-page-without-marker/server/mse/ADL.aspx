<!DOCTYPE html>
<html lang="en">
<head><title>Download the latest security intelligence updates</title></head>
<body>
<h1>Security intelligence updates</h1>
<p>Updates are released several times a day.</p>
<table class="versions">
<tr><th>Version</th><td>1.381.2.0</td></tr>
<tr><th>Released</th><td>12/6/2026 9:14:02 PM</td></tr>
</table>
</body>
</html>
