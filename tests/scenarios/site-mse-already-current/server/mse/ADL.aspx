<!DOCTYPE html>
<html lang="en">
<head><title>Download the latest security intelligence updates</title></head>
<body>
<h1>Security intelligence updates</h1>
<p>Updates are released several times a day.</p>
<ul class="versions">
<li>The latest definitions are: <strong>1.381.1.0</strong></li>
<li>Engine version: <strong>1.1.23100.2</strong></li>
<li>Released: <strong>12/6/2026 9:14:02 PM</strong></li>
</ul>
</body>
</html>
